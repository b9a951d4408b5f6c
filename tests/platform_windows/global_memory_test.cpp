// Fixed global memory blocks, as host and plug-in exchange them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win32_api.h"

namespace {

// Exercises global memory blocks through allocation, locking, resizing and freeing. A fixed
// block's handle is itself the address of its bytes, while a moveable block's bytes are reached
// through the pointer GlobalLock gives. The tests share no state: what a test allocates it also
// frees, and a null result from GlobalFree means success. The asserts after an allocation end the
// test before a null handle could be written through.
TEST(GlobalMemory, FixedBlockIsItsOwnAddressAndFreesToNull) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        const HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size);  // writable through the handle itself
        // A block of size 0 has no last byte: size - 1 would wrap round to the largest size_t.
        if (size > 0) {
            EXPECT_EQ(static_cast<unsigned char*>(block)[size - 1], 0xA5);
        }
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

// GMEM_ZEROINIT and GPTR give zeros, in memory that held other bytes before.
TEST(GlobalMemory, ZeroInitGivesZeros) {
    constexpr std::size_t SIZE = 4096;
    // GMEM_FIXED is 0, so both flags ask for a fixed block, and the handle can be read as a
    // pointer below.
    for (const UINT flags : {GMEM_ZEROINIT, GPTR}) {
        SCOPED_TRACE(flags);
        // Each round fills and frees a block of the same size just before the zeroed allocation,
        // as an allocator often hands out freed memory again. Reuse is likely but not certain,
        // hence several rounds.
        for (int round = 0; round < 4; ++round) {
            const HGLOBAL used = GlobalAlloc(GMEM_FIXED, SIZE);
            ASSERT_NE(used, nullptr);
            std::memset(used, 0xA5, SIZE);
            GlobalFree(used);
            const HGLOBAL block = GlobalAlloc(flags, SIZE);
            ASSERT_NE(block, nullptr);
            const auto* const bytes = static_cast<const unsigned char*>(block);
            EXPECT_EQ(std::count(bytes, bytes + SIZE, 0), static_cast<std::ptrdiff_t>(SIZE));
            GlobalFree(block);
        }
    }
}

// Both blocks are held at once, so even requests for no bytes must get addresses of their own.
TEST(GlobalMemory, BlocksAreDistinct) {
    const HGLOBAL first = GlobalAlloc(GMEM_FIXED, 0);
    const HGLOBAL second = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    GlobalFree(first);
    GlobalFree(second);
}

// What a plug-in may ask of a block besides allocating and freeing it, with
// the platform's meaning: the stand-in's answers are the system's.
TEST(GlobalMemory, AFixedBlockKnowsItsSizeAndIsItsOwnLock) {
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "a fixed block is never locked";
    EXPECT_NE(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GlobalHandle(block), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, AMoveableBlockIsReachedThroughItsLock) {
    // GHND joins GMEM_MOVEABLE and GMEM_ZEROINIT, so the handle must not be used as an address.
    const HGLOBAL handle = GlobalAlloc(GHND, 64);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GlobalSize(handle), 64u);
    auto* const bytes = static_cast<unsigned char*>(GlobalLock(handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::count(bytes, bytes + 64, 0), 64) << "GHND gives zeros";
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalHandle(bytes), handle);
    EXPECT_NE(GlobalLock(handle), nullptr);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 2u);
    EXPECT_NE(GlobalUnlock(handle), FALSE) << "still locked once";
    // GlobalUnlock answers FALSE both on failure and when the count falls from 1 to 0. Only the
    // last error tells them apart, so it is set to something else first.
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GlobalUnlock(handle), FALSE) << "unlocked now";
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

// A block grown keeps its bytes; a fixed one moves only when it may.
TEST(GlobalMemory, ReAllocKeepsTheBytes) {
    struct Case {
        UINT allocFlags;
        UINT reallocFlags;
    };
    // A fixed block resized with flags 0 is not listed: it may grow only in place, which can fail.
    for (const Case c : {Case{GMEM_FIXED, GMEM_MOVEABLE}, Case{GMEM_MOVEABLE, GMEM_MOVEABLE},
                         Case{GMEM_MOVEABLE, 0}}) {
        // GMEM_MOVEABLE is 2, so the three cases trace as 2, 34 and 32.
        SCOPED_TRACE(c.allocFlags * 16 + c.reallocFlags);
        const HGLOBAL block = GlobalAlloc(c.allocFlags, 4);
        ASSERT_NE(block, nullptr);
        std::memcpy(GlobalLock(block), "abcd", 4);
        GlobalUnlock(block);
        // From here on only the returned handle is used, as a fixed block may have moved and its
        // old address be gone.
        const HGLOBAL grown = GlobalReAlloc(block, 5000, c.reallocFlags);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(GlobalSize(grown), 5000u);
        char* const bytes = static_cast<char*>(GlobalLock(grown));
        EXPECT_EQ(std::string(bytes, 4), "abcd");
        bytes[4999] = 'z';  // all of it is writable
        GlobalUnlock(grown);
        if ((c.allocFlags & GMEM_MOVEABLE) != 0) {
            EXPECT_EQ(grown, block) << "a moveable block keeps its handle";
        }
        EXPECT_EQ(GlobalFree(grown), nullptr);
    }
}

// The array is valid memory that GlobalAlloc never gave out, so looking up its handle must find
// none.
TEST(GlobalMemory, WhatIsNoBlockIsRefused) {
    static char notABlock[16];
    EXPECT_EQ(GlobalHandle(notABlock), nullptr);
}

}  // namespace
