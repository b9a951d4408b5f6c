// What the tool reads back: status messages, response blocks, and the JSON
// strings it writes them in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/answer_reader.h"
#include "hostkit/plugin_library.h"
#include "hostkit/status_text.h"
#include "tools/common/json_text.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using namespace hostkit;

// The flag and the items are compared only when the text is in form, so the cases that are not
// leave them at their defaults.
struct StatusCase {
    const char* name;
    std::u16string text;
    bool inForm;
    bool on = false;
    std::vector<std::u16string> items = {};
};

class StatusMessages : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusMessages, AreReadIntoTheirFields) {
    const StatusCase& c = GetParam();
    const auto fields = readStatusFields(c.text);
    // Ends the test on a mismatch, and the check after it skips the fields of a text that is
    // rightly refused.
    ASSERT_EQ(fields.has_value(), c.inForm);
    if (fields) {
        // These three are the same for all cases, so a new case in form must use this plug-in
        // name, category and format.
        EXPECT_EQ(fields->plugin, u"Chatterwick");
        EXPECT_EQ(fields->category, u"Music");
        EXPECT_EQ(fields->format, u"{0}");
        EXPECT_EQ(fields->on, c.on);
        EXPECT_THAT(fields->items, ElementsAreArray(c.items));
    }
}

// Items are parted by a comma and a blank, and only the closing pair of separators ends them, so
// a\0b stays one item. No text between the separators means no items, while ", Bee" means an empty
// first item and then Bee. The case with real zero units has its length given, 11 + 1 + 5 + 1 + 1
// = 19, and its last digit stands in a literal of its own because \01 would be a single octal
// escape.
INSTANTIATE_TEST_SUITE_P(
    Messenger, StatusMessages,
    ::testing::Values(
        StatusCase{"TwoItems",
                   u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0",
                   true,
                   true,
                   {u"hello", u"Bee"}},
        StatusCase{
            "SwitchedOff", u"Chatterwick\\0Music\\00\\0{0}\\0Ann\\0\\0", true, false, {u"Ann"}},
        StatusCase{"NoItems", u"Chatterwick\\0Music\\01\\0{0}\\0\\0\\0", true, true, {}},
        StatusCase{"EmptyFirstItem",
                   u"Chatterwick\\0Music\\01\\0{0}\\0, Bee\\0\\0",
                   true,
                   true,
                   {u"", u"Bee"}},
        StatusCase{"BackslashZeroInsideAnItem",
                   u"Chatterwick\\0Music\\01\\0{0}\\0a\\0b\\0\\0",
                   true,
                   true,
                   {u"a\\0b"}},
        StatusCase{"FlagNeitherOneNorZero", u"Chatterwick\\0Music\\02\\0{0}\\0Ann\\0\\0", false},
        StatusCase{"NoClosingPair", u"Chatterwick\\0Music\\01\\0{0}\\0Ann\\0", false},
        StatusCase{"TooFewFields", u"Chatterwick\\0Music\\01\\0", false},
        StatusCase{"RealZeroUnitsInstead",
                   std::u16string(u"Chatterwick\0Music\0"
                                  u"1",
                                  19),
                   false},
        StatusCase{"Empty", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes are in bytes. Six bytes are three units, the last of them the zero that is dropped; three
// bytes are one unit and a half, of which only A remains.
TEST(MessageText, DropsTheTerminatorAndAnOddByte) {
    const unsigned char terminated[] = {'A', 0, 'B', 0, 0, 0};
    EXPECT_EQ(messageText(terminated, sizeof terminated), u"AB");
    EXPECT_EQ(messageText(terminated, 4), u"AB") << "without terminator every unit counts";
    EXPECT_EQ(messageText(terminated, 3), u"A") << "an odd last byte is no unit";
    EXPECT_EQ(messageText(terminated, 0), u"");
}

// Each answer, what the reader reads of it (as far as it goes) and its first
// fault, by kind.
struct AnswerCase {
    const char* name;
    std::string bytes;
    // Empty when the code cannot be read as a 32-bit number. A code that is read but not accepted,
    // such as -1 or 0204, still has its value here.
    std::optional<std::int32_t> status;
    std::u16string reason;
    // A line without a colon is kept as a name with no value, which differs from a header whose
    // value is empty.
    std::vector<AnswerHeader> headers;
    // Only the first fault is reported, so the order of the reader's checks decides what is
    // expected of an answer with several.
    std::optional<AnswerFault> fault;
    // Left at its default, this demands no particular charset. With Shift_JIS alone, an answer in
    // UTF-8 is a mismatch; the second member, when true, lets it pass, as the two cases with the
    // same version answer show.
    AnswerExpectation expected = {};
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// What was read is compared even when there is a fault, because the reader goes on past many of
// them. Only the kind of the fault is compared.
TEST_P(Answers, AreReadAsFarAsTheyGoWithTheirFirstFault) {
    const AnswerCase& c = GetParam();
    const AnswerRead read = readAnswer(c.bytes, c.expected);
    EXPECT_EQ(read.answer.status, c.status);
    EXPECT_EQ(read.answer.reason, c.reason);
    EXPECT_THAT(read.answer.headers, ElementsAreArray(c.headers));
    EXPECT_EQ(read.fault ? std::optional(read.fault->kind) : std::nullopt, c.fault)
        << (read.fault ? faultName(read.fault->kind) : "well formed");
}

constexpr auto SJIS = SHIFT_JIS;

// Several cases hold more than one fault and fix which comes first. The answer with -1 also lacks
// a charset line, but the status is reported. In the one with lines after the empty line, the
// ending is reported before the line without a colon, and the late line is not among the headers.
// The code 4294967296 is 2 to the power of 32, which would become 0 if it were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Answer, Answers,
    ::testing::Values(
        AnswerCase{"NoContent",
                   "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n",
                   204,
                   u"No Content",
                   {{u"Charset", u"Shift_JIS"}},
                   std::nullopt,
                   {SJIS}},
        AnswerCase{"VersionAnswerWithoutBlank",
                   "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n",
                   200,
                   u"OK",
                   {{u"Charset", u"UTF-8"}, {u"Value", u"Chatterwick/1.0"}},
                   std::nullopt,
                   {SJIS, true}},
        AnswerCase{"VersionAnswerInUtf8WhereNotAllowed",
                   "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n",
                   200,
                   u"OK",
                   {{u"Charset", u"UTF-8"}, {u"Value", u"Chatterwick/1.0"}},
                   AnswerFault::charsetMismatch,
                   {SJIS}},
        AnswerCase{"NegativeStatus",
                   "PLUGIN/2.0 -1 Unknown Error\r\n\r\n",
                   -1,
                   u"Unknown Error",
                   {},
                   AnswerFault::unknownStatus},
        AnswerCase{"ReasonOfAnotherCode",
                   "PLUGIN/2.0 204 OK\r\nCharset: UTF-8\r\n\r\n",
                   204,
                   u"OK",
                   {{u"Charset", u"UTF-8"}},
                   AnswerFault::wrongReason},
        AnswerCase{"DecodedInTheNamedCharset",
                   "PLUGIN/2.0 200 OK\r\nCharset: EUC-JP\r\nReference0: \xa4\xdf\r\n\r\n",
                   200,
                   u"OK",
                   {{u"Charset", u"EUC-JP"}, {u"Reference0", u"み"}},
                   std::nullopt},
        AnswerCase{"BytesThatAreNoTextInTheCharset",
                   "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: \xff\r\n\r\n",
                   200,
                   u"OK",
                   {{u"Charset", u"UTF-8"}, {u"Reference0", u"\ufffd"}},
                   AnswerFault::notTextInCharset},
        AnswerCase{"LineWithoutColon",
                   "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\nodd\r\n\r\n",
                   204,
                   u"No Content",
                   {{u"Charset", u"UTF-8"}, {u"odd", std::nullopt}},
                   AnswerFault::headerWithoutColon},
        AnswerCase{"LinesAfterTheEmptyLine",
                   "PLUGIN/2.0 204 No Content\r\nodd\r\n\r\nafter: x\r\n",
                   204,
                   u"No Content",
                   {{u"odd", std::nullopt}},
                   AnswerFault::noClosingLine},
        AnswerCase{"LoneLineFeed",
                   "PLUGIN/2.0 204 No Content\nCharset: UTF-8\r\n\r\n",
                   204,
                   u"No Content",
                   {{u"Charset", u"UTF-8"}},
                   AnswerFault::lineEnding},
        AnswerCase{"NoCharsetLine",
                   "PLUGIN/2.0 204 No Content\r\n\r\n",
                   204,
                   u"No Content",
                   {},
                   AnswerFault::noCharsetLine},
        AnswerCase{"CharsetNoneOfTheFour",
                   "PLUGIN/2.0 204 No Content\r\nCharset: Latin-1\r\n\r\n",
                   204,
                   u"No Content",
                   {{u"Charset", u"Latin-1"}},
                   AnswerFault::unknownCharset},
        AnswerCase{"OtherProtocol",
                   "HTTP/1.0 200 OK\r\n\r\n",
                   std::nullopt,
                   u"",
                   {},
                   AnswerFault::wrongProtocol},
        AnswerCase{"CodeNotANumber",
                   "PLUGIN/2.0 2x4 No Content\r\n\r\n",
                   std::nullopt,
                   u"",
                   {},
                   AnswerFault::badStatus},
        AnswerCase{"CodeWithLeadingZero",
                   "PLUGIN/2.0 0204 No Content\r\nCharset: UTF-8\r\n\r\n",
                   204,
                   u"No Content",
                   {{u"Charset", u"UTF-8"}},
                   AnswerFault::badStatus},
        AnswerCase{"CodeBeyond32Bits",
                   "PLUGIN/2.0 4294967296 Big\r\n\r\n",
                   std::nullopt,
                   u"",
                   {},
                   AnswerFault::badStatus},
        AnswerCase{"EmptyBlock", "", std::nullopt, u"", {}, AnswerFault::noStatusLine}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer's form, on answers that the reader finds well formed.
struct FormCase {
    const char* name;
    std::string bytes;
    // The charset of the request being answered, which an answer has to keep to unless it is a
    // version answer.
    CharsetIndex requestCharset;
    std::optional<AnswerFault> fault;
};

class WritersForm : public ::testing::TestWithParam<FormCase> {};

// A second, stricter check on top of the reader's: an answer may be well formed and still not be
// laid out as the writer does it.
TEST_P(WritersForm, IsTheFrameworksLayout) {
    const FormCase& c = GetParam();
    // UTF-8 is let through here whatever the request's charset, so that the check of the form is
    // the one to judge it.
    const AnswerRead read = readAnswer(c.bytes, {c.requestCharset, true});
    // The form is judged only on a well-formed answer. The message is built only on failure, when
    // there is a fault to name.
    ASSERT_TRUE(read.wellFormed()) << faultName(read.fault->kind);
    const auto fault = writersFormFault(read.answer, c.requestCharset);
    EXPECT_EQ(fault ? std::optional(fault->kind) : std::nullopt, c.fault);
}

// Charset comes first among the headers, then the references counted from 0 without a gap, then
// Target, Event, EventOption, Script and ScriptOption, each at most once; an empty value is
// allowed. A Value stands alone after the charset. The last case shows that UTF-8 in reply to a
// Shift_JIS request is accepted only together with a Value, though the reader had let it pass.
INSTANTIATE_TEST_SUITE_P(
    Form, WritersForm,
    ::testing::Values(
        FormCase{"StatusOnly", statusOnlyAnswer(EUC_JP, 204), EUC_JP, std::nullopt},
        FormCase{"VersionInUtf8",
                 "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n", SJIS,
                 std::nullopt},
        FormCase{"VersionWithMore",
                 "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:x\r\nTarget: y\r\n\r\n", UTF_8,
                 AnswerFault::outOfWritersForm},
        FormCase{"InOrder",
                 "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: a\r\nReference1: b\r\n"
                 "Target: t\r\nEvent: e\r\nEventOption: notify\r\nScript: s\r\n"
                 "ScriptOption: \r\n\r\n",
                 UTF_8, std::nullopt},
        FormCase{"ReferenceOutOfOrder",
                 "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference1: b\r\n\r\n", UTF_8,
                 AnswerFault::outOfWritersForm},
        FormCase{"EventTwice",
                 "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nEvent: e\r\nEvent: f\r\n\r\n", UTF_8,
                 AnswerFault::outOfWritersForm},
        FormCase{"CharsetNotSecond", "PLUGIN/2.0 200 OK\r\nTarget: t\r\nCharset: UTF-8\r\n\r\n",
                 UTF_8, AnswerFault::outOfWritersForm},
        FormCase{"UTF8WithoutValue", statusOnlyAnswer(UTF_8, 204), SJIS,
                 AnswerFault::charsetMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLines, CutsAtEveryKindOfLineEnd) {
    // A carriage return with a line feed is one end, not two, so there is no empty line between a
    // and b.
    EXPECT_THAT(splitLines(u"a\r\nb\rc\nd"), ElementsAre(u"a", u"b", u"c", u"d"));
    EXPECT_THAT(splitLines(u"a\r\n\r\n"), ElementsAre(u"a", u"")) << "no line after the last end";
    // In this order the two characters are no pair but two ends, which leaves an empty line
    // between them.
    EXPECT_THAT(splitLines(u"a\n\r"), ElementsAre(u"a", u""));
}

TEST(JsonText, EscapesWhatJsonRequires) {
    EXPECT_EQ(jsonString(u"a\"\\\x01\r\n\t\x7f"), "\"a\\\"\\\\\\u0001\\r\\n\\t\x7f\"")
        << "DEL needs no escape in JSON";
    // Characters beyond ASCII are written as UTF-8 and not as escapes. The separator's backslash
    // is doubled, so a reader of the JSON gets the two characters back.
    EXPECT_EQ(jsonString(u"みどり\\0"), "\"\xe3\x81\xbf\xe3\x81\xa9\xe3\x82\x8a\\\\0\"");
    EXPECT_EQ(jsonString(u"\xd83d\xde00"), "\"\xf0\x9f\x98\x80\"") << "a pair is one character";
    EXPECT_EQ(jsonString(u"\xd800x\xdc00"), "\"\xef\xbf\xbdx\xef\xbf\xbd\"")
        << "a lone surrogate is no UTF-8: U+FFFD stands for it";
    // Two lower-case digits for each byte, zeros included; the length is given because the first
    // byte is a zero.
    EXPECT_EQ(hexOf(std::string("\x00\x7f\xff", 3)), "007fff");
}

TEST(LibraryWidth, AMismatchIsNamedAndAMatchIsNot) {
    // The width of the test program itself, so the same test holds in a 32-bit and in a 64-bit
    // build.
    const int ours = static_cast<int>(sizeof(void*) * 8);
    const int other = ours == 32 ? 64 : 32;
    const std::filesystem::path file =
        hostkit::executableDirectory() / "width-test.library";  // this build's own
    // Both file forms are tried on every platform. The headers made here are no loadable
    // libraries, so the answer has to come from reading the bytes.
    for (const bool pe : {false, true}) {
        for (const int width : {ours, other}) {
            // The stream is a temporary, closed at the end of this statement. The file is
            // therefore complete when the next line reads it, and each round replaces the one
            // before.
            std::ofstream(file, std::ios::binary) << libraryHeaderOfWidth(pe, width);
            const std::string mismatch = widthMismatch(file);
            if (width == ours) {
                EXPECT_EQ(mismatch, "") << pe << width;
            } else {
                EXPECT_THAT(mismatch, HasSubstr("it is a " + std::to_string(other) +
                                                "-bit library and this program is " +
                                                std::to_string(ours) + "-bit"))
                    << pe;
            }
        }
    }
    // A file whose width cannot be told is no mismatch; the empty answer means only that there is
    // nothing to say about widths.
    std::ofstream(file, std::ios::binary) << "not a library";
    EXPECT_EQ(widthMismatch(file), "");
    // Reached even after a failed check, since the expectations above do not end the test.
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace chatterwick::tool
