// kernel32's global memory blocks with the platform's meaning: a fixed block's
// handle is the address of its first byte; a moveable block's handle is a
// value of its own, and GlobalLock gives its address (and counts the lock).
// Every live handle is in one table, so that a call with a handle that is no
// block fails as on Windows instead of touching memory. A host that watches a
// plug-in's blocks may put its own functions in front (replaceGlobalMemory,
// peer_api.h).

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

struct Block {
    char* data = nullptr;
    std::size_t size = 0;
    bool moveable = false;
    unsigned locks = 0;  // of a moveable block; a fixed one has none
};

// A moveable block's handle: the address of a slot of its own, never the data's.
struct HandleSlot {
    void* unused[2];
};

HandleSlot* newSlot() {
    return static_cast<HandleSlot*>(std::malloc(sizeof(HandleSlot)));
}

// The table's memory comes from malloc, as the blocks' does, not from
// operator new: a program that counts or fails its own allocations sees the
// platform's as before.
template <typename T>
struct PlatformAllocator {
    using value_type = T;
    PlatformAllocator() = default;
    template <typename U>
    PlatformAllocator(const PlatformAllocator<U>& /*other*/) {}
    T* allocate(std::size_t count) {
        if (void* const memory = std::malloc(count * sizeof(T))) {
            return static_cast<T*>(memory);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* memory, std::size_t /*count*/) { std::free(memory); }
    template <typename U>
    bool operator==(const PlatformAllocator<U>& /*other*/) const {
        return true;
    }
};

template <typename Key, typename Value>
using Table = std::unordered_map<Key, Value, std::hash<Key>, std::equal_to<Key>,
                                 PlatformAllocator<std::pair<const Key, Value>>>;

struct Blocks {
    std::mutex lock;
    Table<HGLOBAL, Block> byHandle;
    Table<const void*, HGLOBAL> moveableByData;
};

// Never destroyed: blocks may be freed from process exit.
Blocks& blocks() {
    static auto& all = *new Blocks;
    return all;
}

// The block behind a handle, or null with ERROR_INVALID_HANDLE.
Block* blockOf(Blocks& all, HGLOBAL handle) {
    const auto found = all.byHandle.find(handle);
    if (found == all.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

// Room for the bytes (a block of 0 bytes still has an address of its own).
char* freshData(std::size_t bytes, UINT flags) {
    const std::size_t room = std::max<std::size_t>(bytes, 1);
    void* const data = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(room, 1) : std::malloc(room);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<char*>(data);
}

HGLOBAL WINAPI allocateBlock(UINT flags, SIZE_T bytes) {
    char* const data = freshData(bytes, flags);
    if (data == nullptr) {
        return nullptr;
    }
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = data;
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    // The table's own memory may run out as the block's may: null, as then.
    try {
        if (moveable) {
            handle = newSlot();
            if (handle == nullptr) {
                throw std::bad_alloc();
            }
            all.moveableByData[data] = handle;
        }
        all.byHandle[handle] = Block{data, bytes, moveable, 0};
    } catch (const std::bad_alloc&) {
        all.moveableByData.erase(data);
        if (moveable) {
            std::free(handle);
        }
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return handle;
}

// Null on success, the handle when it is no block; freeing null does nothing.
HGLOBAL WINAPI freeBlock(HGLOBAL handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    Block* const block = blockOf(all, handle);
    if (block == nullptr) {
        return handle;
    }
    std::free(block->data);
    if (block->moveable) {
        all.moveableByData.erase(block->data);
        std::free(handle);
    }
    all.byHandle.erase(handle);
    return nullptr;
}

// A fixed block grows or moves only with GMEM_MOVEABLE; a moveable one moves
// and keeps its handle. GMEM_MODIFY changes nothing the stand-in keeps.
HGLOBAL WINAPI reallocateBlock(HGLOBAL handle, SIZE_T bytes, UINT flags) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    Block* const block = blockOf(all, handle);
    if (block == nullptr || (flags & GMEM_MODIFY) != 0) {
        return block == nullptr ? nullptr : handle;
    }
    if (!block->moveable && (flags & GMEM_MOVEABLE) == 0 && bytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // it cannot grow where it is
        return nullptr;
    }
    char* const data = freshData(bytes, flags);
    if (data == nullptr) {
        return nullptr;
    }
    std::memcpy(data, block->data, std::min<std::size_t>(block->size, bytes));
    char* const old = block->data;
    Block moved = *block;
    moved.data = data;
    moved.size = bytes;
    // The new block enters the table before the old one leaves it: memory
    // that runs out leaves the old block as it was.
    try {
        if (moved.moveable) {
            all.moveableByData[data] = handle;
        } else {
            all.byHandle[data] = moved;
        }
    } catch (const std::bad_alloc&) {
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (moved.moveable) {
        all.moveableByData.erase(old);
        all.byHandle[handle] = moved;  // replaces an entry: no allocation
    } else {
        all.byHandle.erase(handle);
    }
    std::free(old);
    return moved.moveable ? handle : data;
}

SIZE_T WINAPI sizeOfBlock(HGLOBAL handle) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    const Block* const block = blockOf(all, handle);
    return block == nullptr ? 0 : block->size;
}

LPVOID WINAPI lockBlock(HGLOBAL handle) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    Block* const block = blockOf(all, handle);
    if (block == nullptr) {
        return nullptr;
    }
    chatterwick::platform::countLock(block->moveable, block->locks);
    return block->data;
}

BOOL WINAPI unlockBlock(HGLOBAL handle) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    Block* const block = blockOf(all, handle);
    if (block == nullptr) {
        return FALSE;
    }
    return chatterwick::platform::countUnlock(block->moveable, block->locks);
}

HGLOBAL WINAPI handleOfAddress(const void* address) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    if (const auto moveable = all.moveableByData.find(address);
        moveable != all.moveableByData.end()) {
        return moveable->second;
    }
    const HGLOBAL handle = const_cast<void*>(address);
    return blockOf(all, handle) != nullptr ? handle : nullptr;
}

// The lock count in the low byte; GMEM_INVALID_HANDLE for what is no block.
UINT WINAPI flagsOfBlock(HGLOBAL handle) {
    Blocks& all = blocks();
    const std::lock_guard guard(all.lock);
    const Block* const block = blockOf(all, handle);
    return block == nullptr ? GMEM_INVALID_HANDLE : block->locks;
}

using chatterwick::platform::GlobalMemoryFunctions;

constexpr GlobalMemoryFunctions OWN = {&allocateBlock,   &freeBlock,   &reallocateBlock,
                                       &sizeOfBlock,     &lockBlock,   &unlockBlock,
                                       &handleOfAddress, &flagsOfBlock};

std::mutex activeLock;
GlobalMemoryFunctions active = OWN;

GlobalMemoryFunctions activeFunctions() {
    const std::lock_guard guard(activeLock);
    return active;
}

}  // namespace

namespace chatterwick::platform {

GlobalMemoryFunctions replaceGlobalMemory(GlobalMemoryFunctions functions) {
    const std::lock_guard guard(activeLock);
    return std::exchange(active, functions);
}

}  // namespace chatterwick::platform

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    return activeFunctions().globalAlloc(flags, bytes);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    return activeFunctions().globalFree(block);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    return activeFunctions().globalReAlloc(block, bytes, flags);
}

SIZE_T WINAPI GlobalSize(HGLOBAL block) {
    return activeFunctions().globalSize(block);
}

LPVOID WINAPI GlobalLock(HGLOBAL block) {
    return activeFunctions().globalLock(block);
}

BOOL WINAPI GlobalUnlock(HGLOBAL block) {
    return activeFunctions().globalUnlock(block);
}

HGLOBAL WINAPI GlobalHandle(const void* address) {
    return activeFunctions().globalHandle(address);
}

UINT WINAPI GlobalFlags(HGLOBAL block) {
    return activeFunctions().globalFlags(block);
}

}  // extern "C"
