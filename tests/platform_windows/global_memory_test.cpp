// Fixed global memory blocks, as host and plug-in exchange them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/win32_api.h"

namespace {

// Takes global memory blocks through allocation, use and freeing: a fixed block's handle is cast
// straight to a byte pointer, with no lock call, and a request for zero bytes still gives a block
// of its own.
TEST(GlobalMemory, FixedBlockIsItsOwnAddressAndFreesToNull) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        const HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size);  // writable through the handle itself
        if (size > 0) {
            EXPECT_EQ(static_cast<unsigned char*>(block)[size - 1], 0xA5);
        }
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

// GMEM_ZEROINIT and GPTR give zeros, in memory that held other bytes before.
TEST(GlobalMemory, ZeroInitGivesZeros) {
    constexpr std::size_t SIZE = 4096;
    // GMEM_FIXED is 0, so GMEM_ZEROINIT alone also asks for a fixed block, and its handle can be
    // read as an address below.
    for (const UINT flags : {GMEM_ZEROINIT, GPTR}) {
        SCOPED_TRACE(flags);
        for (int round = 0; round < 4; ++round) {
            const HGLOBAL used = GlobalAlloc(GMEM_FIXED, SIZE);
            ASSERT_NE(used, nullptr);
            // Dirties a block of the same size just before the zeroed request. Memory fresh from
            // the system is often zero already and would hide an ignored flag.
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

TEST(GlobalMemory, BlocksAreDistinct) {
    // Both blocks are held at once, since an address may come back after a free.
    const HGLOBAL first = GlobalAlloc(GMEM_FIXED, 0);
    const HGLOBAL second = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    GlobalFree(first);
    GlobalFree(second);
}

}  // namespace
