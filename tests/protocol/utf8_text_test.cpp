#include "protocol/utf8_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace chatterwick {
namespace {

using namespace std::string_literals;

struct Utf8Case {
    std::string bytes;
    std::u16string lenient;                // each malformed piece as U+FFFD
    std::optional<std::u16string> strict;  // none: refused
};

// The malformed pieces follow the longest start of a sequence that could
// still have been valid: a cut sequence is one U+FFFD, a byte that cannot
// continue its lead one of its own.
TEST(Utf8Text, DecodesWellFormedTextAndReplacesEachMalformedPiece) {
    const Utf8Case cases[] = {
        {"", u"", u""},
        {"a\0b"s, u"a\0b"s, u"a\0b"s},
        {"\xc3\xa9\xe3\x81\xbf\xf0\x9f\x98\x80", u"é\u307f\U0001F600", u"é\u307f\U0001F600"},
        {"\xef\xbb\xbf", u"\ufeff", u"\ufeff"},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF", u"\U0010FFFF"},
        {"\x80", u"\ufffd", std::nullopt},
        {"\xc0\xaf", u"\ufffd\ufffd", std::nullopt},                      // overlong
        {"\xe0\x80\xbf", u"\ufffd\ufffd\ufffd", std::nullopt},            // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", std::nullopt},            // surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", std::nullopt},  // above U+10FFFF
        {"\xf5\x80", u"\ufffd\ufffd", std::nullopt},
        {"\xe3\x81", u"\ufffd", std::nullopt},  // cut at the end
        {"\xe3\x81x", u"\ufffdx", std::nullopt},
        {"\xf0\x9f\x98z\xc3", u"\ufffdz\ufffd", std::nullopt},
        {"\xff\xfe", u"\ufffd\ufffd", std::nullopt},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(utf16FromUtf8(c.bytes), c.lenient) << c.bytes;
        EXPECT_EQ(decodeUtf8(c.bytes), c.strict) << c.bytes;
    }
}

TEST(Utf8Text, LiteralsAndChar8TextDecodeAsTheBytesDo) {
    EXPECT_EQ("みどり"_utf16, u"みどり");
    EXPECT_EQ(u8"みどり"_utf16, u"みどり");
    EXPECT_EQ(utf16FromUtf8(std::u8string_view(u8"\u00e9t\u00e9")), u"été");
}

TEST(Utf8Text, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(encodeUtf8(u"é\u307f\U0001F600"), "\xc3\xa9\xe3\x81\xbf\xf0\x9f\x98\x80");
    EXPECT_EQ(encodeUtf8(u"a\xd800"s + u"b\xdc00"s), "a\xef\xbf\xbd"s + "b\xef\xbf\xbd");
    EXPECT_EQ(encodeUtf8(u"\xdc00\xd800"s), "\xef\xbf\xbd\xef\xbf\xbd");
    for (const std::u16string& text : {u""s, u"a\0b"s, u"\U0010FFFF\u0001日本"s}) {
        EXPECT_EQ(decodeUtf8(encodeUtf8(text)), text);
    }
}

}  // namespace
}  // namespace chatterwick
