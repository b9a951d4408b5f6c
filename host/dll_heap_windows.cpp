// The plug-in DLL's global operator new and delete: a bounded cache of small
// blocks in front of the C runtime's heap. The DLL links its C++ runtime
// statically, so these serve the DLL's own allocations and no one else's. A
// short request allocates and frees a few dozen small texts; through the
// system's heap each pair costs more than the plug-in's own work on them.
//
// No lock: the host calls the exports one at a time, and the plug-in's state
// is unlocked for the same reason. The DLL starts no thread, its DllMain does
// nothing on thread notifications, and what the runtime frees when a thread
// ends (thread-local storage, exception records) goes through malloc and free,
// not through these. A host that calls in from two threads at once is not
// supported by the plug-in either.

#include <cstdlib>
#include <new>

#include "host/small_block_cache.h"

namespace {

struct RuntimeHeap {
    // msvcrt's malloc aligns to 8 bytes in a 32-bit process, to 16 in a 64-bit one.
    static constexpr std::size_t ALIGNMENT = 2 * sizeof(void*);
    static void* allocate(std::size_t bytes) { return std::malloc(bytes); }
    static void release(void* block) { std::free(block); }
};

// Constant-initialised, so that it serves the allocations of every static
// constructor, whatever their order.
constinit chatterwick::SmallBlockCache<RuntimeHeap> cache;

// When the DLL is released, its statics are destroyed: the cached blocks go
// back to the heap then, and what is freed after that goes there directly.
struct CacheCloser {
    CacheCloser() = default;
    CacheCloser(const CacheCloser&) = delete;
    CacheCloser& operator=(const CacheCloser&) = delete;
    ~CacheCloser() { cache.close(); }
} closer;

void* allocateOrNull(std::size_t bytes) noexcept {
    try {
        return chatterwick::allocateOrThrow(cache, bytes);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t bytes) {
    return chatterwick::allocateOrThrow(cache, bytes);
}

void* operator new[](std::size_t bytes) {
    return chatterwick::allocateOrThrow(cache, bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return allocateOrNull(bytes);
}

void operator delete(void* block) noexcept {
    cache.release(block);
}

void operator delete[](void* block) noexcept {
    cache.release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    cache.release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    cache.release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    cache.release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    cache.release(block);
}
