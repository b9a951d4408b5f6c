// kernel32's global memory blocks, as the host boundary uses them: every block
// is fixed, so its handle is the address of its first byte. A host that
// watches a plug-in's blocks may put its own functions in front
// (replaceGlobalMemory, peer_api.h).

#include <atomic>
#include <cstdlib>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

// Every block is fixed: nothing here moves or discards one. GMEM_ZEROINIT
// (and so GPTR) gives a block of zeros.
HGLOBAL WINAPI allocateBlock(UINT flags, SIZE_T bytes) {
    // A block of 0 bytes still gets a handle of its own, as on Windows.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* const block = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(size, 1) : std::malloc(size);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

// Null on success, like Windows; freeing null does nothing.
HGLOBAL WINAPI freeBlock(HGLOBAL block) {
    std::free(block);
    return nullptr;
}

std::atomic<chatterwick::platform::GlobalAllocFunction> activeAlloc{&allocateBlock};
std::atomic<chatterwick::platform::GlobalFreeFunction> activeFree{&freeBlock};

}  // namespace

namespace chatterwick::platform {

GlobalMemoryFunctions replaceGlobalMemory(GlobalMemoryFunctions functions) {
    return {activeAlloc.exchange(functions.globalAlloc), activeFree.exchange(functions.globalFree)};
}

}  // namespace chatterwick::platform

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    return activeAlloc.load(std::memory_order_relaxed)(flags, bytes);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    return activeFree.load(std::memory_order_relaxed)(block);
}

}  // extern "C"
