#pragma once
// A bounded cache of small freed blocks in front of a C heap, for a library
// whose functions are called one at a time: a request's many short texts are
// then served again from the blocks the previous request gave back, without
// a heap call each. Not thread-safe, by design (see host/dll_heap_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <new>

namespace chatterwick {

// Heap: a type with static `void* allocate(std::size_t)` (null when there is
// no memory) and `void release(void*)`.
template <typename Heap>
class SmallBlockCache {
  public:
    // Blocks are kept in classes of GRANULE bytes up to LARGEST_CACHED; a
    // larger block goes back to the heap at once, as does any block that
    // would take the cache beyond CACHED_BYTES_LIMIT.
    static constexpr std::size_t GRANULE = 16;
    static constexpr std::size_t LARGEST_CACHED = 512;
    static constexpr std::size_t CACHED_BYTES_LIMIT = 64 * 1024;

    constexpr SmallBlockCache() = default;
    SmallBlockCache(const SmallBlockCache&) = delete;
    SmallBlockCache& operator=(const SmallBlockCache&) = delete;

    // A block of at least `bytes` bytes, aligned as the heap aligns two
    // pointers; null when the heap has no memory for it.
    void* allocate(std::size_t bytes) {
        if (bytes > LARGEST_CACHED) {
            return allocateFromHeap(bytes, UNCACHED);
        }
        const std::size_t sizeClass = classOf(bytes);
        if (FreeBlock* block = freeBlocks_[sizeClass]) {
            freeBlocks_[sizeClass] = block->next;
            cachedBytes_ -= bytesOf(sizeClass);
            return block;
        }
        return allocateFromHeap(bytesOf(sizeClass), sizeClass);
    }

    // Takes back a block of allocate(), or null.
    void release(void* block) noexcept {
        if (block == nullptr) {
            return;
        }
        const std::size_t sizeClass = headerOf(block)->sizeClass;
        if (sizeClass == UNCACHED || closed_ ||
            cachedBytes_ + bytesOf(sizeClass) > CACHED_BYTES_LIMIT) {
            Heap::release(headerOf(block));
            return;
        }
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = freeBlocks_[sizeClass];
        freeBlocks_[sizeClass] = freed;
        cachedBytes_ += bytesOf(sizeClass);
    }

    // Gives every cached block back to the heap and caches none from now on:
    // what is released later goes straight to the heap.
    void close() noexcept {
        closed_ = true;
        for (FreeBlock*& list : freeBlocks_) {
            while (FreeBlock* block = list) {
                list = block->next;
                Heap::release(headerOf(block));
            }
        }
        cachedBytes_ = 0;
    }

    std::size_t cachedBytes() const { return cachedBytes_; }

  private:
    // Before each block: its class. Two pointers wide, so that the block
    // keeps the alignment the heap gives.
    struct alignas(2 * sizeof(void*)) Header {
        std::size_t sizeClass;
    };
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr std::size_t CLASSES = LARGEST_CACHED / GRANULE;
    static constexpr std::size_t UNCACHED = CLASSES;

    static constexpr std::size_t classOf(std::size_t bytes) {
        return bytes == 0 ? 0 : (bytes - 1) / GRANULE;
    }
    static constexpr std::size_t bytesOf(std::size_t sizeClass) {
        return (sizeClass + 1) * GRANULE;
    }
    static Header* headerOf(void* block) { return static_cast<Header*>(block) - 1; }

    static void* allocateFromHeap(std::size_t bytes, std::size_t sizeClass) {
        if (bytes > SIZE_MAX - sizeof(Header)) {
            return nullptr;
        }
        auto* header = static_cast<Header*>(Heap::allocate(sizeof(Header) + bytes));
        if (header == nullptr) {
            return nullptr;
        }
        header->sizeClass = sizeClass;
        return header + 1;
    }

    FreeBlock* freeBlocks_[CLASSES] = {};
    std::size_t cachedBytes_ = 0;
    bool closed_ = false;
};

// What operator new does with the cache, as the C++ runtime's own does with
// its heap: on failure the new-handler, when one is set, and another try;
// without one, std::bad_alloc.
template <typename Heap>
void* allocateOrThrow(SmallBlockCache<Heap>& cache, std::size_t bytes) {
    for (;;) {
        if (void* block = cache.allocate(bytes)) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

}  // namespace chatterwick
