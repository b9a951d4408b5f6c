#include "protocol/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace chatterwick {
namespace {

TEST(DetectCharset, MarkerRules) {
    using namespace std::string_literals;
    const std::pair<std::string, CharsetIndex> cases[] = {
        {"", SHIFT_JIS},
        {"GET PLUGIN/2.0\r\nID: x\r\n\r\n", SHIFT_JIS},
        {"GET PLUGIN/2.0\r\nCharset: UTF-8\r\n", UTF_8},
        {"GET PLUGIN/2.0\r\nCHARSET: EUC-JP\r\n", EUC_JP},
        {"GET PLUGIN/2.0\ncharset: iso-2022-jp\n", ISO_2022_JP},
        {"GET PLUGIN/2.0\r\nCharset: Shift_JIS\r\n", SHIFT_JIS},
        {"GET PLUGIN/2.0\r\nCharset:UTF-8\r\n", SHIFT_JIS},    // no space after the colon
        {"GET PLUGIN/2.0\r\nCharset:  UTF-8\r\n", SHIFT_JIS},  // two spaces
        {"GET PLUGIN/2.0\rCharset: UTF-8\r", SHIFT_JIS},       // no LF before the header
        {"Charset: UTF-8\r\n", SHIFT_JIS},                     // at the very start
        {"GET PLUGIN/2.0\r\nCharset: UTF-8X\r\n", UTF_8},      // value matched as a prefix
        {"GET PLUGIN/2.0\r\nX-Charset: UTF-8\r\n", SHIFT_JIS},
        {"\nCharset: UTF-8\n\nCharset: Shift_JIS\n", SHIFT_JIS},  // table order wins
        {"\nCharset: UTF-8\n\nCharset: EUC-JP\n", EUC_JP},
        {"\nCharset: UTF-8\n\nCharset: ISO-2022-JP\n", ISO_2022_JP},
        {"\0\ncharset: utf-8\0"s, UTF_8},  // zero bytes are just bytes
        {"\ncharset: utf-\x38", UTF_8},
        {"\ncharset: utf_8", SHIFT_JIS},
        {"\ncharset: utf-", SHIFT_JIS},  // cut short by the block's end
        {"\ncharset: ", SHIFT_JIS},
        {"\n\ncharset: euc-jp", EUC_JP},  // a line feed right before the marker's own
        {"\ncharset: \ncharset: utf-8", UTF_8},
        {"\nCharset: UTF-8\nCharset: EUC-JP\nCharset: ISO-2022-JP", ISO_2022_JP},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(detectCharset(bytes), expected) << bytes;
    }
}

// Blocks are lowered and searched many bytes at a time: the marker is found
// in any letter case at every offset, and only "A" to "Z" are lowered (a CR,
// 0x0D, must not become the "-" of 0x2D).
TEST(DetectCharset, MarkerAtEveryOffsetOfALongBlock) {
    for (std::size_t padding = 0; padding < 48; ++padding) {
        const std::string head = "NOTIFY PLUGIN/2.0\r\nID: " + std::string(padding, 'X');
        const std::string label = "padding " + std::to_string(padding);
        EXPECT_EQ(detectCharset(head + "\r\nCHARSET: EUC-JP\r\n\r\n"), EUC_JP) << label;
        EXPECT_EQ(detectCharset(head + "\r\nChArSeT: uTf-8"), UTF_8) << label;
        EXPECT_EQ(detectCharset(head + "\r\ncharset: euc\rjp\r\n"), SHIFT_JIS) << label;
        EXPECT_EQ(detectCharset(head + "\r\nCharset: UTF-8\r\nCharset: Shift_JIS\r\n"), SHIFT_JIS)
            << label;
    }
}

TEST(CodePages, EachCharsetAndTheFallback) {
    const std::pair<CharsetIndex, unsigned> cases[] = {
        {SHIFT_JIS, 932}, {ISO_2022_JP, 50220}, {EUC_JP, 20932}, {UTF_8, 65001}};
    for (const auto& [charset, codePage] : cases) {
        EXPECT_EQ(decodeCodePage(charset), codePage);
        EXPECT_EQ(encodeCodePage(charset), codePage);
    }
    EXPECT_EQ(encodeCodePage(4), 0u);
    EXPECT_EQ(encodeCodePage(-1), 0u);
}

}  // namespace
}  // namespace chatterwick
