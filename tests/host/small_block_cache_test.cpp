// The plug-in DLL's cache of small blocks, on a heap that records its calls
// and can be made to run out: which blocks come back, what it keeps and for
// how long, and what operator new on it does when memory runs out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "host/small_block_cache.h"

namespace chatterwick {
namespace {

struct RecordingHeap {
    // What malloc gives on every platform built here (8 bytes in a 32-bit
    // Windows process), and no more.
    static constexpr std::size_t ALIGNMENT = 2 * sizeof(void*);
    static inline std::set<void*> live;
    static inline std::size_t allocations = 0;
    static inline bool exhausted = false;

    static void* allocate(std::size_t bytes) {
        if (exhausted) {
            return nullptr;
        }
        ++allocations;
        void* block = std::malloc(bytes);
        live.insert(block);
        return block;
    }
    static void release(void* block) {
        EXPECT_EQ(live.erase(block), 1U) << "a block the heap did not give, or given back twice";
        std::free(block);
    }
};

using Cache = SmallBlockCache<RecordingHeap>;

// A heap that aligns its blocks to 8 bytes and no further, as the 32-bit
// runtime's malloc does: each lies 8 bytes into one of RecordingHeap's.
struct EightByteHeap {
    static constexpr std::size_t ALIGNMENT = 8;
    static void* allocate(std::size_t bytes) {
        auto* block = static_cast<char*>(RecordingHeap::allocate(bytes + 8));
        return block == nullptr ? nullptr : block + 8;
    }
    static void release(void* block) { RecordingHeap::release(static_cast<char*>(block) - 8); }
};

class SmallBlockCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RecordingHeap::allocations = 0;
        RecordingHeap::exhausted = false;
    }
    void TearDown() override {
        cache.close();
        EXPECT_TRUE(RecordingHeap::live.empty()) << "blocks left with neither caller nor heap";
        RecordingHeap::live.clear();
    }

    // A block of `bytes`, written over its whole length (a block too short
    // for what was asked is then an overflow that the sanitizers see).
    void* filled(std::size_t bytes) {
        void* block = cache.allocate(bytes);
        EXPECT_NE(block, nullptr);
        std::memset(block, 0xA5, bytes);
        return block;
    }

    Cache cache;
};

TEST_F(SmallBlockCacheTest, AFreedBlockServesTheNextRequestOfItsClassWithoutTheHeap) {
    struct Case {
        std::size_t freed;
        std::size_t asked;
    };
    const std::vector<Case> cases = {
        {0, 0}, {1, 16}, {16, 1}, {17, 32}, {500, 512}, {Cache::LARGEST_CACHED, 497},
    };
    for (const Case& c : cases) {
        void* freed = filled(c.freed);
        cache.release(freed);
        const std::size_t heapCalls = RecordingHeap::allocations;
        void* again = filled(c.asked);
        EXPECT_EQ(again, freed) << c.freed << " then " << c.asked;
        EXPECT_EQ(RecordingHeap::allocations, heapCalls) << c.freed << " then " << c.asked;
        cache.release(again);
    }
}

TEST_F(SmallBlockCacheTest, ABlockIsNeverServedForALargerClassOrTwice) {
    void* small = filled(16);
    cache.release(small);
    void* larger = filled(17);
    EXPECT_NE(larger, small);
    void* first = filled(16);
    void* second = filled(16);
    EXPECT_EQ(first, small);
    EXPECT_NE(second, first);
    for (void* block : {larger, first, second}) {
        cache.release(block);
    }
}

TEST_F(SmallBlockCacheTest, LargeBlocksGoBackToTheHeapAtOnce) {
    for (const std::size_t bytes : {Cache::LARGEST_CACHED + 1, std::size_t{1} << 20}) {
        cache.release(filled(bytes));
        EXPECT_EQ(cache.cachedBytes(), 0U) << bytes;
        EXPECT_TRUE(RecordingHeap::live.empty()) << bytes;
    }
}

TEST_F(SmallBlockCacheTest, WhatItKeepsIsBoundedAndTheRestGoesBackToTheHeap) {
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < 2 * Cache::CACHED_BYTES_LIMIT / Cache::GRANULE; ++i) {
        blocks.push_back(filled(1 + i % Cache::LARGEST_CACHED));
    }
    for (void* block : blocks) {
        cache.release(block);
        ASSERT_LE(cache.cachedBytes(), Cache::CACHED_BYTES_LIMIT);
    }
    EXPECT_GT(cache.cachedBytes(), Cache::CACHED_BYTES_LIMIT - Cache::LARGEST_CACHED);
    EXPECT_LT(RecordingHeap::live.size(), blocks.size());
}

TEST_F(SmallBlockCacheTest, ClosingGivesEverythingBackAndKeepsNothingAfter) {
    void* kept = filled(40);
    void* stillUsed = filled(40);
    cache.release(kept);
    cache.close();
    EXPECT_EQ(cache.cachedBytes(), 0U);
    EXPECT_EQ(RecordingHeap::live.size(), 1U);
    cache.release(stillUsed);
    EXPECT_TRUE(RecordingHeap::live.empty());
    cache.release(filled(40));
    EXPECT_TRUE(RecordingHeap::live.empty());
}

// The compiler assumes this alignment of operator new's blocks (16 bytes on
// both Windows architectures) and uses aligned loads and stores on them.
TEST_F(SmallBlockCacheTest, BlocksHaveTheAlignmentOperatorNewPromises) {
    SmallBlockCache<EightByteHeap> onEightByteHeap;
    std::vector<void*> blocks, eightByteBlocks;
    for (const std::size_t bytes : {0, 1, 8, 24, 100, 512, 513, 4096}) {
        // Twice each: once from the heap, once from the cache.
        for (int round = 0; round < 2; ++round) {
            blocks.push_back(filled(bytes));
            eightByteBlocks.push_back(onEightByteHeap.allocate(bytes));
            for (void* block : {blocks.back(), eightByteBlocks.back()}) {
                ASSERT_NE(block, nullptr);
                std::memset(block, 0x5A, bytes);
                EXPECT_EQ(
                    reinterpret_cast<std::uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0U)
                    << bytes;
            }
            if (round == 0) {
                cache.release(blocks.back());
                onEightByteHeap.release(eightByteBlocks.back());
                blocks.pop_back();
                eightByteBlocks.pop_back();
            }
        }
    }
    for (void* block : blocks) {
        cache.release(block);
    }
    for (void* block : eightByteBlocks) {
        onEightByteHeap.release(block);
    }
    onEightByteHeap.close();
}

TEST_F(SmallBlockCacheTest, AnExhaustedHeapGivesNullAndASizeBeyondTheAddressSpaceNeverReachesIt) {
    cache.release(filled(16));
    RecordingHeap::exhausted = true;
    void* cached = filled(16);  // a cached block is still served
    for (const std::size_t bytes : {std::size_t{16}, std::size_t{4096}}) {
        EXPECT_EQ(cache.allocate(bytes), nullptr) << bytes;
    }
    RecordingHeap::exhausted = false;
    for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - 4}) {
        EXPECT_EQ(cache.allocate(bytes), nullptr) << bytes;
    }
    EXPECT_EQ(RecordingHeap::allocations, 1U);
    cache.release(cached);
}

TEST_F(SmallBlockCacheTest, OperatorNewOnItThrowsBadAllocUnlessTheNewHandlerFindsMemory) {
    RecordingHeap::exhausted = true;
    EXPECT_THROW(allocateOrThrow(cache, 64), std::bad_alloc);
    EXPECT_THROW(allocateOrThrow(cache, SIZE_MAX), std::bad_alloc);

    static int handlerCalls = 0;
    handlerCalls = 0;
    const std::new_handler previous = std::set_new_handler([] {
        ++handlerCalls;
        RecordingHeap::exhausted = false;
    });
    void* block = allocateOrThrow(cache, 64);
    std::set_new_handler(previous);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(handlerCalls, 1);
    cache.release(block);
}

}  // namespace
}  // namespace chatterwick
