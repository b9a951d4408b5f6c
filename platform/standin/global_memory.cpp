// kernel32's global memory blocks, as the host boundary uses them: every block
// is fixed, so its handle is the address of its first byte.

#include <cstdlib>

#include "platform/win32_api.h"

namespace {

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

}  // namespace

extern "C" {

// Any flags are taken as GMEM_FIXED: nothing here moves or discards a block.
HGLOBAL WINAPI GlobalAlloc(UINT /*flags*/, SIZE_T bytes) {
    // A block of 0 bytes still gets a handle of its own, as on Windows.
    void* const block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

// Null on success, like Windows; freeing null does nothing.
HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    std::free(block);
    return nullptr;
}

}  // extern "C"
