// The rules of each charset's bytes that the answer reader holds an answer
// to: one table, a row per rule, each seen kept and seen broken.

#include <gtest/gtest.h>

#include <string>

#include "hostkit/answer_reader.h"

namespace chatterwick::hostkit {
namespace {

struct BytesCase {
    const char* name;
    CharsetIndex charset;
    std::string bytes;
    bool follows;
};

class CharsetRules : public ::testing::TestWithParam<BytesCase> {};

TEST_P(CharsetRules, AreJudgedOnTheBytes) {
    const BytesCase& c = GetParam();
    EXPECT_EQ(followsCharset(c.bytes, c.charset), c.follows);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CharsetRules,
    ::testing::Values(
        BytesCase{"EmptyInEveryCharset", SHIFT_JIS, "", true},
        BytesCase{"ShiftJisAscii", SHIFT_JIS, "Charset: Shift_JIS\r\n", true},
        BytesCase{"ShiftJisPairs", SHIFT_JIS, "\x82\xdd\x82\xc7\x82\xe8", true},  // みどり
        BytesCase{"ShiftJisPairOfTheSecondLeadRange", SHIFT_JIS, "\xe0\x40\xfc\xfc", true},
        BytesCase{"ShiftJisHalfWidthKanaAlone", SHIFT_JIS, "\xa0\xb1\xdf", true},
        BytesCase{"ShiftJisBytesThatStandAlone", SHIFT_JIS, "\x80\xfd\xfe\xff", true},
        BytesCase{"ShiftJisLeadWithoutTrail", SHIFT_JIS, "\x82", false},
        BytesCase{"ShiftJisTrailOutOfRange", SHIFT_JIS, "\x81\x20", false},
        BytesCase{"ShiftJisTrail7F", SHIFT_JIS, "\x81\x7f", false},
        BytesCase{"ShiftJisTrailFD", SHIFT_JIS, "\xe0\xfd", false},
        BytesCase{"EucJpPairs", EUC_JP, "\xa4\xdf\xa4\xc9\xa4\xea", true},  // みどり
        BytesCase{"EucJpHalfWidthKana", EUC_JP, "\x8e\xb1", true},
        BytesCase{"EucJpLeadWithSevenBitTrail", EUC_JP, "\xa1\x21", true},
        BytesCase{"EucJpC1ControlsAndA0AndFFAlone", EUC_JP, "\x80\x8f\xa0\xff", true},
        BytesCase{"EucJpKanaOutOfRange", EUC_JP, "\x8e\xff", false},
        BytesCase{"EucJpLoneLead", EUC_JP, "\xa1", false},
        BytesCase{"EucJpTrailOutOfRange", EUC_JP, "\xa1\x80", false},
        BytesCase{"Iso2022JpAscii", ISO_2022_JP, "abc\r\n", true},
        BytesCase{"Iso2022JpTwoBytesAndBack", ISO_2022_JP, "\x1b$B$_$I$j\x1b(B", true},
        BytesCase{"Iso2022JpOlderTwoByteEscape", ISO_2022_JP, "\x1b$@$_\x1b(B", true},
        BytesCase{"Iso2022JpLineEndsInTheTwoByteSet", ISO_2022_JP, "\x1b$B$_\r\n$_\x1b(B", true},
        BytesCase{"Iso2022JpEscWithoutEscapeIsACharacter", ISO_2022_JP, "\x1bZ", true},
        BytesCase{"Iso2022JpEndsOutsideAscii", ISO_2022_JP, "\x1b$B$_", false},
        BytesCase{"Iso2022JpEndsInRoman", ISO_2022_JP, "\x1b(Ja", false},
        BytesCase{"Iso2022JpEndsInKana", ISO_2022_JP, "\x1b(I1", false},
        BytesCase{"Iso2022JpEightBitByte", ISO_2022_JP, "a\x80", false},
        BytesCase{"Iso2022JpHalfAPair", ISO_2022_JP, "\x1b$B$\x1b(B", false},
        BytesCase{"Iso2022JpPairByteOutOfRange", ISO_2022_JP, "\x1b$B\x7f\x21\x1b(B", false},
        BytesCase{"Utf8Text", UTF_8, "\xe3\x81\xbf\xe3\x81\xa9\xe3\x82\x8a", true},
        BytesCase{"Utf8NeverBytes", UTF_8, "\xff\xfe", false},
        BytesCase{"Utf8Overlong", UTF_8, "\xc0\xaf", false},
        BytesCase{"Utf8Surrogate", UTF_8, "\xed\xa0\x80", false},
        BytesCase{"Utf8CutSequence", UTF_8, "\xe3\x81", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::hostkit
