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
// no memory) and `void release(void*)`, and the constant ALIGNMENT, to which
// every block of allocate() is aligned (a power of two).
template <typename Heap>
class SmallBlockCache {
  public:
    // Blocks are kept in classes of GRANULE bytes up to LARGEST_CACHED; a
    // larger block goes back to the heap at once, as does any block that
    // would take the cache beyond CACHED_BYTES_LIMIT.
    static constexpr std::size_t GRANULE = 16;
    static constexpr std::size_t LARGEST_CACHED = 512;
    static constexpr std::size_t CACHED_BYTES_LIMIT = 64 * 1024;
    // What the compiler assumes of every block of operator new without an
    // alignment argument: 16 bytes on both Windows architectures, while the
    // 32-bit runtime's malloc gives 8.
    static constexpr std::size_t ALIGNMENT = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    constexpr SmallBlockCache() = default;
    SmallBlockCache(const SmallBlockCache&) = delete;
    SmallBlockCache& operator=(const SmallBlockCache&) = delete;

    // A block of at least `bytes` bytes, aligned to ALIGNMENT; null when the
    // heap has no memory for it.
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
            Heap::release(headerOf(block)->heapBlock);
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
                Heap::release(headerOf(block)->heapBlock);
            }
        }
        cachedBytes_ = 0;
    }

    std::size_t cachedBytes() const { return cachedBytes_; }

  private:
    // Right before each block: its class and the heap's block it lies in.
    // A multiple of ALIGNMENT long, so that a block right after a header on a
    // multiple of ALIGNMENT is aligned as well.
    struct alignas(ALIGNMENT) Header {
        void* heapBlock;
        std::size_t sizeClass;
    };
    // What a heap's block needs beyond the header and the block, so that a
    // block of ALIGNMENT can be placed in it when the heap aligns to less.
    static constexpr std::size_t ALIGNING_BYTES =
        Heap::ALIGNMENT >= ALIGNMENT ? 0 : ALIGNMENT - Heap::ALIGNMENT;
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
        if (bytes > SIZE_MAX - sizeof(Header) - ALIGNING_BYTES) {
            return nullptr;
        }
        void* const heapBlock = Heap::allocate(sizeof(Header) + ALIGNING_BYTES + bytes);
        if (heapBlock == nullptr) {
            return nullptr;
        }
        // The first multiple of ALIGNMENT that leaves room for the header; it
        // lies at most ALIGNING_BYTES further than the header's own length.
        const std::uintptr_t afterHeader =
            reinterpret_cast<std::uintptr_t>(heapBlock) + sizeof(Header);
        const std::uintptr_t blockAddress = (afterHeader + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        auto* const header = ::new (reinterpret_cast<void*>(blockAddress - sizeof(Header)))
            Header{heapBlock, sizeClass};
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
