// Fixed global memory blocks, as host and plug-in exchange them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/win32_api.h"

namespace {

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

TEST(GlobalMemory, BlocksAreDistinct) {
    const HGLOBAL first = GlobalAlloc(GMEM_FIXED, 0);
    const HGLOBAL second = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    GlobalFree(first);
    GlobalFree(second);
}

}  // namespace
