// The listener's reading of the plug-in's status messages: the formatter
// and the reader as tables of cases, and the lines it prints.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listen_fixtures.h"
#include "platform/peer_api.h"
#include "status_messages.h"
#include "tools/common/json_text.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::listen {
namespace {

using testing::bytesOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Tables of inputs and expected results pin down how a status message becomes shown text. One
// table drives applyFormat alone, the other passes whole messages through readMessage, which must
// either give a shown status or ignore the message, and in both cases list its problems. Separate
// tests cover the sizes too big for a table row and the two printed forms, readable and JSON. Each
// row's name becomes the suffix of its test's name, so it has to be unique in its table and made
// of letters and digits.
struct FormatCase {
    const char* name;
    std::u16string format;
    std::vector<std::u16string> values;
    std::u16string shown;
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, PutTheValuesInPlace) {
    const FormatCase& c = GetParam();
    // Starts at the wrong answer, so the check below passes only if applyFormat writes false
    // itself when nothing is cut.
    bool cut = true;
    EXPECT_EQ(applyFormat(c.format, c.values, &cut), c.shown);
    EXPECT_FALSE(cut);
}

// A placeholder without a usable value stays in the text as written: {1} with one value, {x}, or a
// brace that never closes. The twenty nines exceed even 64 bits, so they must neither overflow
// into a valid index nor stop the {0} after them. In {{0}} the first brace is plain text and {0}
// is still replaced, giving {a}. Inserted values are not scanned again, so a value of {0} comes
// out as {0}.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, Formats,
    ::testing::Values(
        FormatCase{"One", u"{0}", {u"hello, Bee"}, u"hello, Bee"},
        FormatCase{"AroundText", u"Now: {0}!", {u"rain"}, u"Now: rain!"},
        FormatCase{"TwoInOrder", u"{0} - {1}", {u"a", u"b"}, u"a - b"},
        FormatCase{"Reversed", u"{1} / {0}", {u"a", u"b"}, u"b / a"},
        FormatCase{"Repeated", u"{0}{0}", {u"ab"}, u"abab"},
        FormatCase{"NoValueForIt", u"{0} {1}", {u"a"}, u"a {1}"},
        FormatCase{"NeverClosed", u"{0} {1", {u"a", u"b"}, u"a {1"},
        FormatCase{"NoDigits", u"{} {x} {-1}", {u"a"}, u"{} {x} {-1}"},
        FormatCase{"LeadingZeros", u"{00}", {u"a"}, u"a"},
        FormatCase{"HugeNumber", u"{99999999999999999999}{0}", {u"a"}, u"{99999999999999999999}a"},
        FormatCase{"LargestIndexDigits", u"{999999999}", {u"a"}, u"{999999999}"},
        FormatCase{"BraceBeforeAPlaceholder", u"{{0}}", {u"a"}, u"{a}"},
        FormatCase{"LoneBraceAtTheEnd", u"a{", {u"x"}, u"a{"},
        FormatCase{"EmptyFormat", u"", {u"a"}, u""},
        FormatCase{"EmptyValue", u"[{0}]", {u""}, u"[]"},
        FormatCase{"ValueWithAPlaceholderIsNotReadAgain", u"{0}", {u"{0}"}, u"{0}"}),
    [](const auto& info) { return std::string(info.param.name); });

// A short format can ask for a huge text: 5000 placeholders of 1000 units each would make
// 5,000,000 units. The result must stop at exactly MAX_SHOWN_UNITS and say so through cut.
TEST(Formats, RepeatedPlaceholdersAreCutAtTheBound) {
    const std::u16string value(1000, u'x');
    std::u16string format;
    for (int i = 0; i < 5000; ++i) {
        format += u"{0}";
    }
    bool cut = false;
    const std::u16string shown = applyFormat(format, {value}, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(shown.size(), MAX_SHOWN_UNITS);
}

// When shown is false, on and text are not compared, so the rows for ignored messages leave them
// at false and empty. An empty format optional means the message's own format is used; a value
// takes its place.
struct ReaderCase {
    const char* name;
    ReceivedMessage message;
    bool shown;
    bool on = false;
    std::u16string text = {};
    std::vector<std::string> problems = {};  // a part of each reported sentence, in order
    std::optional<std::u16string> format = std::nullopt;
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ShowsOrIgnoresEachMessage) {
    const ReaderCase& c = GetParam();
    const Reading reading = readMessage(c.message, c.format);
    // An assertion rather than an expectation, since a mismatch makes the rest pointless; the
    // problems are printed to tell why the message was or wasn't shown.
    ASSERT_EQ(reading.shown.has_value(), c.shown) << joined(reading.problems);
    if (reading.shown) {
        EXPECT_EQ(reading.shown->fields.on, c.on);
        EXPECT_EQ(reading.shown->text, c.text);
    }
    // The count must match exactly, so an unexpected extra problem fails too; it also keeps the
    // index below within both lists.
    ASSERT_THAT(reading.problems, SizeIs(c.problems.size())) << joined(reading.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_THAT(reading.problems[i], HasSubstr(c.problems[i]));
    }
}

ReceivedMessage withData(std::uint64_t dwData, std::string bytes) {
    // The braces evaluate from left to right, so the size is read before bytes is moved from. With
    // parentheses that order would not be guaranteed.
    return {dwData, bytes.size(), true, std::move(bytes)};
}

// Each separator is two units, a backslash and the digit 0, not U+0000. Thus \\01 is a separator
// followed by the flag 1. The text has 42 units, 86 bytes with its terminator, which is why one
// more byte gives the cbData 87 of OddCbData.
const std::u16string TWO_GHOSTS = u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0";

// A problem doesn't always mean the message is ignored: an odd size, a missing terminator, units
// after a U+0000 or a missing closing pair are reported, yet the text is shown. In
// HugePlaceholderNumber, 4294967296 is 2 to the 32nd, which would wrap to index 0 in 32 bits and
// show the value twice. LongerThanAnyStatusMessage only declares its size and carries no bytes, so
// the refusal has to come from the declared size.
INSTANTIATE_TEST_SUITE_P(
    Messages, Reader,
    ::testing::Values(
        ReaderCase{"TwoGhosts", messageOf(TWO_GHOSTS), true, true, u"hello, Bee"},
        ReaderCase{"SwitchedOff", messageOf(u"Chatterwick\\0Music\\00\\0{0}\\0Ann\\0\\0"), true,
                   false, u"Ann"},
        ReaderCase{"NoGhosts", messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0\\0\\0"), true, true,
                   u""},
        ReaderCase{"JapaneseItems", messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0みどり\\0\\0"),
                   true, true, u"みどり"},
        ReaderCase{"FormatOfTheMessage",
                   messageOf(u"X\\0Music\\01\\0{1} by {0}\\0Ann\\0Song\\0\\0"), true, true,
                   u"Song by Ann"},
        ReaderCase{"FormatOfTheUser",
                   messageOf(TWO_GHOSTS),
                   true,
                   true,
                   u"♪ hello, Bee ♪",
                   {},
                   u"♪ {0} ♪"},
        ReaderCase{"HugePlaceholderNumber",
                   messageOf(u"Chatterwick\\0Music\\01\\0{4294967296}{0}\\0a\\0\\0"), true, true,
                   u"{4294967296}a"},
        ReaderCase{"AnotherDwData",
                   withData(7, bytesOf(TWO_GHOSTS)),
                   false,
                   false,
                   u"",
                   {"dwData 7, not 1351"}},
        ReaderCase{"ZeroCbData",
                   ReceivedMessage{STATUS_MESSAGE_DATA, 0, true, ""},
                   false,
                   false,
                   u"",
                   {"cbData 0"}},
        ReaderCase{"NullData",
                   ReceivedMessage{STATUS_MESSAGE_DATA, 20, false, ""},
                   false,
                   false,
                   u"",
                   {"lpData is null"}},
        ReaderCase{"OddCbData",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS) + "x"),
                   true,
                   true,
                   u"hello, Bee",
                   {"cbData 87 is odd"}},
        ReaderCase{"NoTerminator",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS, false)),
                   true,
                   true,
                   u"hello, Bee",
                   {"no terminating U+0000"}},
        ReaderCase{"ZeroUnitInside",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS) + bytesOf(u"tail")),
                   true,
                   true,
                   u"hello, Bee",
                   {"U+0000 before the end"}},
        ReaderCase{
            "NoFields", messageOf(u"hello"), false, false, u"", {"not a status message (5 units"}},
        ReaderCase{"FlagNeitherOneNorZero",
                   messageOf(u"Chatterwick\\0Music\\02\\0{0}\\0Ann\\0\\0"),
                   false,
                   false,
                   u"",
                   {"not a status message"}},
        ReaderCase{"ClosedByOnePair",
                   messageOf(u"\\0Music\\01\\0{0} - {1}\\0Ann\\0Song\\0"),
                   true,
                   true,
                   u"Ann - Song",
                   {"not closed by \\0\\0"}},
        ReaderCase{"NotClosedAtAll",
                   messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0Ann"),
                   true,
                   true,
                   u"Ann",
                   {"not closed by \\0\\0"}},
        ReaderCase{"MegabyteOfOneLetter",
                   withData(STATUS_MESSAGE_DATA, bytesOf(std::u16string(1 << 19, u'a'))),
                   false,
                   false,
                   u"",
                   {"not a status message (524288 units"}},
        ReaderCase{"LongerThanAnyStatusMessage",
                   ReceivedMessage{STATUS_MESSAGE_DATA, MAX_MESSAGE_BYTES + 2, true, ""},
                   false,
                   false,
                   u"",
                   {"more than the"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the cut at the bound: 524288 units, one mebibyte of text, must pass both the
// message limit and MAX_SHOWN_UNITS without a cut or a problem. Lowering either limit below this
// breaks the test.
TEST(Reader, MegabyteValueIsShownWhole) {
    const std::u16string letters(1 << 19, u'a');
    const Reading reading =
        readMessage(messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0" + letters + u"\\0\\0"));
    ASSERT_TRUE(reading.shown.has_value());
    EXPECT_EQ(reading.shown->text, letters);
    EXPECT_THAT(reading.problems, IsEmpty());
}

// Control characters are written as \x and two hex digits, so a line break within a text can't
// look like the start of another message; other characters, such as ♪, pass through as UTF-8.
TEST(Lines, ReadableLineKeepsOneMessageOnOneLine) {
    ShownStatus status;
    status.fields.on = true;
    status.text = u"rain\r\nand\tsun ♪";
    EXPECT_EQ(readableLine(status), "on: rain\\x0d\\x0aand\\x09sun ♪");
    status.fields.on = false;
    status.text = u"みどり";
    EXPECT_EQ(readableLine(status), "off: みどり");
}

TEST(Lines, JsonLineHoldsEveryField) {
    // The format given here differs from the message's own, to show which one goes where: text is
    // built with [{0}], while the format member still holds the {0} that was sent.
    const Reading reading = readMessage(messageOf(TWO_GHOSTS), u"[{0}]");
    ASSERT_TRUE(reading.shown.has_value());
    const auto line = tool::Json::parse(jsonStatusLine(*reading.shown));
    EXPECT_EQ(line.dump(), R"({"on":true,"text":"[hello, Bee]","sender":"Chatterwick",)"
                           R"("category":"Music","format":"{0}","values":["hello, Bee"]})");
}

}  // namespace
}  // namespace chatterwick::listen
