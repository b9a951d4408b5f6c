/*
 * Pins decodeText and encodeText to fixed byte sequences per code page, then compares the
 * plain-text shortcut with them. The shortcut has an order: keepsPlainText tells whether a code
 * page qualifies, widenIfPlain or isPlainText whether the text does, and only then may
 * narrowPlainText be used. The shortcut functions write into room supplied by the caller, one unit
 * per byte.
 */
#include "protocol/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/codepage_support.h"

namespace chatterwick {
namespace {

using namespace std::string_literals;

// A row must convert exactly in both directions; mappings that work one way only need a test of
// their own.
struct ConversionCase {
    unsigned codePage;
    std::u16string text;
    std::string bytes;
    const char* what;
};

// Rows with a zero byte need the s suffix to keep their full length. The literal before "a" is
// split because a hex escape takes every hex digit that follows, so \x42a would be read as one
// number.
const ConversionCase CASES[] = {
    {932, u"日本語テキスト", "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67",
     "kanji, katakana"},
    {932, u"ｱｲｳ", "\xb1\xb2\xb3", "halfwidth katakana"},
    {932, u"①Ⅰ㍉", "\x87\x40\x87\x54\x87\x5f", "NEC row 13"},
    {932, u"ⅰ纊", "\xfa\x40\xfa\x5c", "IBM extensions"},
    {932, u"a\0b"s, "a\0b"s, "zero byte"},
    {20932, u"日本語", "\xc6\xfc\xcb\xdc\xb8\xec", "JIS X 0208"},
    {20932, u"ｱ", "\x8e\xb1", "halfwidth katakana"},
    {20932, u"¡", "\xa2\x42", "JIS X 0212, two-byte form"},
    {65001, u"日本\U0001F600", "\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80", "BMP and beyond"},
    {65001, u"\0x"s, "\0x"s, "zero byte"},
    {50220, u"日本a",
     "\x1b\x24\x42\x46\x7c\x4b\x5c\x1b\x28\x42"
     "a",
     "JIS X 0208 then ASCII"},
    {50220, u"a日本", "a\x1b\x24\x42\x46\x7c\x4b\x5c\x1b\x28\x42", "back to ASCII at the end"},
};

// The plain TEST cases below share this name but not the fixture; the parameterized ones are
// registered as CodePages/Conversion.
class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, EncodesToTheExpectedBytesAndBack) {
    const ConversionCase& c = GetParam();
    CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(c.codePage);
    EXPECT_EQ(encodeText(c.text, c.codePage), c.bytes) << c.what;
    EXPECT_EQ(decodeText(c.bytes, c.codePage), c.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(CodePages, Conversion, ::testing::ValuesIn(CASES));

// The Win32 conversion calls treat a length of zero as an invalid parameter, so empty input is a
// case of its own.
TEST(Conversion, EmptyInEmptyOut) {
    for (const unsigned codePage : {932u, 20932u, 65001u}) {
        EXPECT_EQ(decodeText("", codePage), u"");
        EXPECT_EQ(encodeText(u"", codePage), "");
    }
}

// Failure is reported only as an empty result, which a caller cannot tell from the result for
// empty input.
TEST(Conversion, UnknownCodePageGivesEmptyResults) {
    EXPECT_EQ(decodeText("abc", 12345), u"");
    EXPECT_EQ(encodeText(u"abc", 12345), "");
}

// In 932, 0x81 is a lead byte with nothing after it and becomes U+30FB; in UTF-8, 0xFF becomes
// U+FFFD. U+1F600 takes two UTF-16 units and each is replaced, hence two question marks.
TEST(Conversion, BytesThatDoNotConvertAreReplacedNotRejected) {
    EXPECT_EQ(decodeText("a\x81", 932), u"a\u30fb");
    EXPECT_EQ(decodeText("\xff"
                         "a",
                         65001),
              u"\ufffd"
              "a");
    EXPECT_EQ(encodeText(u"a\U0001F600", 932), "a??");
}

TEST(Conversion, HalfwidthKatakanaGoOutFullwidthInIso2022Jp) {
    CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(50220);
    EXPECT_EQ(decodeText("\x1b(I1\x1b(B", 50220), u"ｱ");
    EXPECT_EQ(encodeText(u"ｱ", 50220), "\x1b$B%\"\x1b(B");
}

// Plain text converts without the platform, to what the platform gives: every
// plain byte, in a text long enough for the sixteen-at-a-time reading and its
// tail, in each code page that keeps plain text.
TEST(PlainText, ConvertsAsThePlatformDoes) {
    std::string bytes;
    for (int byte = 0x20; byte <= 0x7E; ++byte) {
        bytes += static_cast<char>(byte);
    }
    // CR and LF count as plain too. The text is now 95 + 3 = 98 bytes, and steps of 7 end exactly
    // at 98, so the full length is among those tried.
    bytes += "\r\n\r";
    for (const unsigned codePage : {932u, 20932u, 65001u}) {
        ASSERT_TRUE(keepsPlainText(codePage)) << codePage;
        for (std::size_t length = 0; length <= bytes.size(); length += 7) {
            const std::string_view plain = std::string_view(bytes).substr(0, length);
            // The room must be as long as the input before the call. The question marks make units
            // left unwritten show up in the comparison.
            std::u16string widened(length, u'?');
            ASSERT_TRUE(widenIfPlain(plain, widened.data())) << length;
            EXPECT_EQ(widened, decodeText(plain, codePage)) << codePage << " " << length;
            EXPECT_TRUE(isPlainText(plain));
            EXPECT_TRUE(isPlainText(widened));
            // Narrowing reports no failure, so the text has to be known as plain first, as checked
            // just above.
            std::string narrowed(length, '?');
            narrowPlainText(widened, narrowed.data());
            EXPECT_EQ(narrowed, encodeText(widened, codePage)) << codePage << " " << length;
        }
    }
    // For the unknown page 12345 the platform path gives an empty result, so taking the shortcut
    // there would change the outcome.
    for (const unsigned codePage : {50220u, 0u, 12345u}) {
        EXPECT_FALSE(keepsPlainText(codePage)) << codePage;
    }
}

// One unit or byte that is not plain makes the whole text not plain, wherever
// it stands: at the start, inside or at the end of a sixteen, or in the tail.
TEST(PlainText, OneOtherUnitAnywhereIsSeen) {
    const std::u16string others = u"\0\x01\t\x1f\x7f\x80\xff\u3042\xd800\xfffd";
    for (const std::size_t at : {0u, 7u, 8u, 15u, 16u, 31u, 33u, 39u}) {
        for (const char16_t other : others) {
            std::u16string text(40, u'a');
            text[at] = other;
            EXPECT_FALSE(isPlainText(text)) << at << " " << static_cast<int>(other);
            if (other <= 0xFF) {
                std::string bytes(40, 'a');
                bytes[at] = static_cast<char>(other);
                std::u16string room(40, u'?');
                EXPECT_FALSE(isPlainText(bytes)) << at << " " << static_cast<int>(other);
                EXPECT_FALSE(widenIfPlain(bytes, room.data()))
                    << at << " " << static_cast<int>(other);
            }
        }
    }
}

}  // namespace
}  // namespace chatterwick
