// Session texts and the steps they make: the bytes of each request block with
// its charset, and every kind of mistake with the line it is reported on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/codepage_support.h"
#include "tools/common/session.h"

namespace chatterwick::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A row of the request table. The strings are ordinary C++ literals, so \n is a real line break
// for the parser, while \\x01 reaches it as a backslash escape that it has to decode itself. The
// name becomes the end of the test's name, so it must be unique in its table and hold no blanks or
// punctuation.
struct BlockCase {
    const char* name;
    std::string session;
    std::string expectedBytes;
    CharsetIndex expectedCharset;
    int expectedLine;       // of the request step
    // Rows that leave this out get 0, which turns off the code page check at the top of the test.
    unsigned codePage = 0;  // one the case needs, when the platform may lack it
};

class RequestBlocks : public ::testing::TestWithParam<BlockCase> {};

// Parses a session that holds a single block and compares the finished bytes, the charset and the
// line. The bytes are compared whole, so a missing \r\n, an extra closing line or text in the
// wrong encoding fails here.
TEST_P(RequestBlocks, BecomeTheseBytes) {
    const BlockCase& c = GetParam();
    if (c.codePage != 0) {
        CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(c.codePage);
    }
    const ParsedSession parsed = parseSession(c.session);
    // The error is read only when this assertion fails, since the streamed part is not evaluated
    // otherwise. The assertion also ends the test before the steps of a failed parse are looked
    // at.
    ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
    // Has to be an assertion and not an expectation: front() on an empty vector is undefined.
    ASSERT_EQ(parsed.steps.size(), 1u);
    const Step& step = parsed.steps.front();
    EXPECT_EQ(step.kind, StepKind::Request);
    EXPECT_EQ(step.line, c.expectedLine);
    EXPECT_EQ(step.request.bytes, c.expectedBytes);
    EXPECT_EQ(step.request.charset, c.expectedCharset);
}

INSTANTIATE_TEST_SUITE_P(
    Session, RequestBlocks,
    ::testing::Values(
        BlockCase{"RequestLineAndClosingLineAdded", "request\nID: version\nend\n",
                  "GET PLUGIN/2.0\r\nID: version\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"MethodOfTheCommand", "\nrequest NOTIFY\nID: OnGhostExit\nend",
                  "NOTIFY PLUGIN/2.0\r\nID: OnGhostExit\r\n\r\n", SHIFT_JIS, 2},
        BlockCase{"OwnRequestLineKept", "request\nPOST PLUGIN/2.0 extra\nID: x\nend",
                  "POST PLUGIN/2.0 extra\r\nID: x\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"EmptyBlock", "request\nend", "GET PLUGIN/2.0\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"EscapesOfControlCharacters", "request\nReference0: a\\x01b\\\\c\\r\\n\\tz\nend",
                  "GET PLUGIN/2.0\r\nReference0: a\x01"
                  "b\\c\r\n\tz\r\n\r\n",
                  SHIFT_JIS, 1},
        BlockCase{
            "JapaneseTextInShiftJis", "request\nCharset: Shift_JIS\nReference1: みどり\nend",
            "GET PLUGIN/2.0\r\nCharset: Shift_JIS\r\nReference1: \x82\xdd\x82\xc7\x82\xe8\r\n\r\n",
            SHIFT_JIS, 1},
        BlockCase{"JapaneseTextInUtf8", "request\ncharset: utf-8\nReference1: みどり\nend",
                  "GET PLUGIN/2.0\r\ncharset: utf-8\r\nReference1: "
                  "\xe3\x81\xbf\xe3\x81\xa9\xe3\x82\x8a\r\n\r\n",
                  UTF_8, 1},
        BlockCase{"CharacterEscapeEncodedInEucJp",
                  "request\nCHARSET: EUC-JP\nReference1: \\u307f\nend",
                  "GET PLUGIN/2.0\r\nCHARSET: EUC-JP\r\nReference1: \xa4\xdf\r\n\r\n", EUC_JP, 1},
        BlockCase{"CharacterEscapeEncodedInIso2022Jp",
                  "request\nCharset: ISO-2022-JP\nReference1: \\u307f\nend",
                  "GET PLUGIN/2.0\r\nCharset: ISO-2022-JP\r\nReference1: \x1b$B$_\x1b(B\r\n\r\n",
                  ISO_2022_JP, 1, 50220},
        BlockCase{"RawBytesNotEncoded", "request\nCharset: UTF-8\nReference1: \\x82\\xDD\nend",
                  "GET PLUGIN/2.0\r\nCharset: UTF-8\r\nReference1: \x82\xdd\r\n\r\n", UTF_8, 1},
        BlockCase{"CharsetWithoutBlankIsShiftJis", "request\nCharset:UTF-8\nend",
                  "GET PLUGIN/2.0\r\nCharset:UTF-8\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"CharsetOfTheTableOrderWins", "request\nCharset: UTF-8\nCharset: Shift_JIS\nend",
                  "GET PLUGIN/2.0\r\nCharset: UTF-8\r\nCharset: Shift_JIS\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"HashAndBlankLinesInsideABlockAreSent", "request\n# not a comment\n\nend",
                  "GET PLUGIN/2.0\r\n# not a comment\r\n\r\n\r\n", SHIFT_JIS, 1},
        BlockCase{"RawBlockExactlyAsWritten", "raw\nGET PLUGIN/2.0\\n\nID: x\\r\nend",
                  "GET PLUGIN/2.0\nID: x\r", SHIFT_JIS, 1},
        BlockCase{"RawBlockWithoutProtocol", "raw\nhello\nend", "hello", SHIFT_JIS, 1},
        BlockCase{"SessionWithCrLfAndByteOrderMark",
                  "\xef\xbb\xbf# demo\r\nrequest\r\nID: x\r\n  end  \r\n",
                  "GET PLUGIN/2.0\r\nID: x\r\n\r\n", SHIFT_JIS, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A session with a mistake in it. The expected message is a fragment, so the wording around it may
// change without breaking the row.
struct ErrorCase {
    const char* name;
    std::string session;
    int expectedLine;
    const char* expectedMessage;  // a part of it
};

class SessionErrors : public ::testing::TestWithParam<ErrorCase> {};

// Checks that a mistake is placed on the right line and that parsing a whole text gives all of its
// steps or none.
TEST_P(SessionErrors, NameTheLine) {
    const ErrorCase& c = GetParam();
    const ParsedSession parsed = parseSession(c.session);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->line, c.expectedLine);
    EXPECT_THAT(parsed.error->message, HasSubstr(c.expectedMessage));
    EXPECT_TRUE(parsed.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Session, SessionErrors,
    ::testing::Values(
        ErrorCase{"UnknownCommand", "load\nboot ghost\n", 2, "unknown command \"boot\""},
        ErrorCase{"UnknownEscape", "load\nrequest\nID: \\q\nend", 3, "unknown escape \\q"},
        ErrorCase{"ByteEscapeWithOneDigit", "request\nID: \\x1\nend", 2, "two hex digits"},
        ErrorCase{"ByteEscapeNotHex", "request\nID: \\xZZ\nend", 2, "two hex digits"},
        ErrorCase{"CharacterEscapeWithThreeDigits", "request\nID: \\u307\nend", 2,
                  "four hex digits"},
        ErrorCase{"BackslashAtTheEnd", "request\nID: a\\\nend", 2, "backslash ends the line"},
        ErrorCase{"RequestWithoutEnd", "load\n\nrequest\nID: x\n", 3, "no end line"},
        ErrorCase{"EndWithoutRequest", "unload\nend\n", 2, "end without request"},
        ErrorCase{"UnloadWithArgument", "unload now", 1, "takes no argument"},
        ErrorCase{"DetachWithArgument", "detach 1", 1, "takes no argument"},
        ErrorCase{"RawWithArgument", "raw GET", 1, "takes no argument"},
        ErrorCase{"OpenWithoutClass", "open   ", 1, "needs a window class name"},
        ErrorCase{"ClassNameTooLong", "close " + std::string(256, 'c'), 1, "at most 255"},
        ErrorCase{"MethodOfTwoWords", "request GET NOW\nend", 1, "one word"},
        ErrorCase{"TextOutsideShiftJis", "request\nID: x\nReference0: \xf0\x9f\x98\x80\nend", 3,
                  "cannot be written in Shift_JIS"},
        ErrorCase{"LoneSurrogate", "request\nCharset: UTF-8\n\nReference0: \\ud800\nend", 4,
                  "cannot be written in UTF-8"},
        ErrorCase{"MalformedUtf8InARequest", "request\nReference0: \xff\nend", 2,
                  "not valid UTF-8"},
        ErrorCase{"MalformedUtf8InAClassName", "open \xc3\x28", 1, "not valid UTF-8"},
        ErrorCase{"OverlongUtf8", "request\nReference0: \xc0\xaf\nend", 2, "not valid UTF-8"},
        ErrorCase{"ExpectationBeforeAnyStep", "# none yet\nexpect no message", 2,
                  "follows the step it is about"},
        ErrorCase{"StatusExpectedOfALoad", "load\nexpect status 204", 2, "follow a request"},
        ErrorCase{"HeaderExpectedOfAnUnload", "unload\nexpect header Value: x", 2,
                  "follow a request"},
        ErrorCase{"ExpectationOfNothingKnown", "unload\nexpect answer 204", 2,
                  "expect takes status, header"},
        ErrorCase{"StatusWithoutCode", "request\nend\nexpect status", 3, "takes a code"},
        ErrorCase{"HeaderWithoutColonOrContains", "request\nend\nexpect header Value x", 3,
                  "NAME: TEXT or NAME contains TEXT"},
        ErrorCase{"HeaderWithoutName", "request\nend\nexpect header : x", 3,
                  "needs the line's name"},
        ErrorCase{"ExpectedTextWithAMistypedEscape", "request\nend\nexpect value \\q", 3,
                  "unknown escape \\q"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the commands that have no block, together with the comments that become a step's notes
// and the line numbers, which count comments and blank lines as well.
TEST(Session, OtherStepsInOrder) {
    const ParsedSession parsed = parseSession(
        "# the header, parted from the steps\n"
        "\n"
        "#  the window\n"
        "#second line\n"
        "open MsnMsgrUIManager Two\n"
        "load C:\\host\\plugin\\\n"
        "   load\n"
        "unload\n"
        "detach\n"
        "close MsnMsgrUIManager Two\n");
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.steps.size(), 6u);
    EXPECT_EQ(parsed.steps[0].kind, StepKind::Open);
    EXPECT_EQ(parsed.steps[0].windowClass, u"MsnMsgrUIManager Two");
    EXPECT_EQ(parsed.steps[0].line, 5);
    // The blank line cuts the first comment off from the step. From the others the hash and at
    // most one blank are removed: "#  the window" keeps its second blank, and "#second line" loses
    // just the hash.
    EXPECT_THAT(parsed.steps[0].notes, ElementsAre(" the window", "second line"));
    // Notes belong to the next step alone; the load after the open must not inherit them.
    EXPECT_THAT(parsed.steps[1].notes, IsEmpty());
    EXPECT_EQ(parsed.steps[1].kind, StepKind::Load);
    // Compared as an optional, so a missing directory fails the check instead of being
    // dereferenced. The path ends in a backslash, which would be an error inside a request block.
    EXPECT_EQ(parsed.steps[1].directory, std::optional<std::string>("C:\\host\\plugin\\"))
        << "a directory is taken as written, backslashes and all";
    EXPECT_EQ(parsed.steps[2].kind, StepKind::Load);
    EXPECT_FALSE(parsed.steps[2].directory) << "load alone passes a null block";
    EXPECT_EQ(parsed.steps[3].kind, StepKind::Unload);
    EXPECT_EQ(parsed.steps[4].kind, StepKind::Detach);
    EXPECT_EQ(parsed.steps[5].kind, StepKind::Close);
    EXPECT_EQ(parsed.steps[5].line, 10);
}

// Feeds the parser line by line, as a prompt does. The caller passes the line numbers in, and a
// step comes out when its last line is fed.
TEST(Session, AMistypedLineInsideARequestMayBeTypedAgain) {
    SessionParser parser;
    EXPECT_FALSE(parser.feed("request", 1).step);
    EXPECT_TRUE(parser.insideBlock());
    const auto mistake = parser.feed("ID: \\q", 2);
    ASSERT_TRUE(mistake.error);
    // Tells a mistake that cost one line from one that cost the whole command; the block and the
    // lines it already holds survive.
    EXPECT_TRUE(mistake.lineRefused);
    EXPECT_TRUE(parser.insideBlock()) << "the request stays open, without the refused line";
    EXPECT_FALSE(parser.feed("ID: version", 3).error);
    const auto request = parser.feed("end", 4);
    ASSERT_TRUE(request.step);
    EXPECT_EQ(request.step->line, 1);
    EXPECT_NE(request.step->request.bytes.find("ID: version\r\n"), std::string::npos);
    EXPECT_EQ(request.step->request.bytes.find("\\q"), std::string::npos);
    // The end line has closed the block, so finish() finds no request left open.
    EXPECT_FALSE(parser.finish());
}

// The counterpart outside a block: there is nothing to keep, so lineRefused stays false and the
// next line is read as a new command.
TEST(Session, ParserStartsAfreshAfterAMistakenCommand) {
    SessionParser parser;
    const auto mistake = parser.feed("bogus", 1);
    ASSERT_TRUE(mistake.error);
    EXPECT_FALSE(mistake.lineRefused);
    EXPECT_FALSE(parser.insideBlock());
    const auto outcome = parser.feed("unload", 2);
    ASSERT_TRUE(outcome.step);
    EXPECT_EQ(outcome.step->kind, StepKind::Unload);
    EXPECT_FALSE(parser.finish());
}

// ---- expectations: what each line asks, and how it is judged ----

struct ExpectCase {
    const char* name;
    const char* line;  // after "expect "
    Expected what;
    Match match;
    // Empty for expectations that are not about a header. The short form "value ..." fills in
    // "Value" here, so it is judged like "header Value: ...".
    std::u16string headerName;
    std::u16string text;
    // Keeps "messenger off" apart from an expectation of some text; the text is then empty.
    bool off = false;
};

class Expectations : public ::testing::TestWithParam<ExpectCase> {};

TEST_P(Expectations, AreReadFromTheirLine) {
    const ExpectCase& c = GetParam();
    const ParsedSession parsed = parseSession(std::string("request\nend\nexpect ") + c.line);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    ASSERT_EQ(parsed.steps.size(), 2u);
    const Step& step = parsed.steps[1];
    EXPECT_EQ(step.kind, StepKind::Expect);
    EXPECT_EQ(step.line, 3);
    EXPECT_EQ(step.expectation.what, c.what);
    EXPECT_EQ(step.expectation.match, c.match);
    EXPECT_EQ(step.expectation.name, c.headerName);
    EXPECT_EQ(step.expectation.text, c.text);
    EXPECT_EQ(step.expectation.off, c.off);
}

// Blanks around a text are trimmed, but those inside it stay: "status  Bad Request " gives "Bad
// Request". In a header line the colon decides first, so "Value: contains x" asks for exactly
// "contains x", whereas "X-Memo-Count contains 3" asks for a part.
INSTANTIATE_TEST_SUITE_P(
    Session, Expectations,
    ::testing::Values(
        ExpectCase{"StatusCode", "status 204", Expected::Status, Match::Exact, u"", u"204"},
        ExpectCase{"StatusPhrase", "status  Bad Request ", Expected::Status, Match::Exact, u"",
                   u"Bad Request"},
        ExpectCase{"HeaderExactly", "header Charset: UTF-8", Expected::Header, Match::Exact,
                   u"Charset", u"UTF-8"},
        ExpectCase{"HeaderWithoutBlank", "header Value:Hello/1.0", Expected::Header, Match::Exact,
                   u"Value", u"Hello/1.0"},
        ExpectCase{"HeaderExactlyKeepsTheWordContains", "header Value: contains x",
                   Expected::Header, Match::Exact, u"Value", u"contains x"},
        ExpectCase{"HeaderContains", "header X-Memo-Count contains 3", Expected::Header,
                   Match::Contains, u"X-Memo-Count", u"3"},
        ExpectCase{"ValueWithEscapes", "value a\\x01b\\u307f", Expected::Header, Match::Exact,
                   u"Value",
                   u"a\x01"
                   u"b\u307f"},
        ExpectCase{"ValueContainsJapanese", "value contains \xe3\x81\xbf", Expected::Header,
                   Match::Contains, u"Value", u"\u307f"},
        ExpectCase{"MessengerText", "messenger Emily, midori", Expected::Messenger, Match::Exact,
                   u"", u"Emily, midori"},
        ExpectCase{"MessengerOff", "messenger off", Expected::Messenger, Match::Exact, u"", u"",
                   true},
        ExpectCase{"NoMessage", "no message", Expected::NoMessage, Match::Exact, u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike status and header, these may follow a load or an unload. The comment above the last line
// shows that an expectation takes notes as other steps do.
TEST(Session, MessengerExpectationsFollowAnyStep) {
    const ParsedSession parsed =
        parseSession("load\nexpect no message\nunload\n# the last word\nexpect messenger off");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    ASSERT_EQ(parsed.steps.size(), 4u);
    EXPECT_EQ(parsed.steps[3].kind, StepKind::Expect);
    EXPECT_THAT(parsed.steps[3].notes, ElementsAre("the last word"));
}

// An expectation judged against the fixed result of versionAnswered(). Rows that are met leave
// unmet empty, as the test does not read it then.
struct JudgeCase {
    const char* name;
    const char* line;  // after "expect "
    bool met;
    const char* unmet;  // the words when it is not met
};

// Builds what a request gave: a 200 OK answer with a UTF-8 Value, then two messages. The order of
// the messages matters, since the first shows "Emily, midori" and the last one switches the status
// off.
StepGave versionAnswered() {
    StepGave gave;
    gave.request = true;
    gave.answer = hostkit::readAnswer(
                      "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: "
                      "Hello, \xe3\x81\xbf\r\n\r\n")
                      .answer;
    // The separators are a backslash and the digit 0 as two characters, not null characters, so
    // the literals are not cut short.
    gave.messages = {u"Chatterwick\\0Music\\01\\0{0}\\0Emily, midori\\0\\0",
                     u"Chatterwick\\0Music\\00\\0{0}\\0\\0\\0"};
    return gave;
}

class Judged : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judged, AgainstWhatTheStepGave) {
    const JudgeCase& c = GetParam();
    const ParsedSession parsed = parseSession(std::string("request\nend\nexpect ") + c.line);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    StepGave gave = versionAnswered();
    // The start of a row's name picks its data, so renaming a row can change what it tests.
    // Dropping the last message leaves the one that shows a text.
    if (std::string_view(c.name).starts_with("OneMessage")) {
        gave.messages.pop_back();
    }
    // Stands for a step that was a request but brought no response block.
    if (std::string_view(c.name).starts_with("NoBlock")) {
        gave.answer.reset();
    }
    const Judgement judgement = judge(parsed.steps[1].expectation, gave);
    EXPECT_EQ(judgement.met, c.met);
    if (!c.met) {
        EXPECT_EQ(unmetWords(judgement), c.unmet);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Session, Judged,
    ::testing::Values(JudgeCase{"StatusCode", "status 200", true, ""},
                      JudgeCase{"StatusPhrase", "status OK", true, ""},
                      JudgeCase{"OtherStatus", "status 204", false,
                                "expected status 204, got 200 OK"},
                      JudgeCase{"PhraseIsWholeAndOfItsCase", "status ok", false,
                                "expected status ok, got 200 OK"},
                      JudgeCase{"ValueExactly", "value Hello, \\u307f", true, ""},
                      JudgeCase{"ValueIsWhole", "value Hello", false,
                                "expected header Value: \"Hello\", got \"Hello, \xe3\x81\xbf\""},
                      JudgeCase{"ValueContains", "value contains llo", true, ""},
                      JudgeCase{"HeaderNameOfItsCase", "header charset: UTF-8", false,
                                "expected header charset: \"UTF-8\", got no charset line"},
                      JudgeCase{"NoBlockHasNoStatus", "status 200", false,
                                "expected status 200, got no response block"},
                      JudgeCase{"TheLastMessageCounts", "messenger Emily, midori", false,
                                "expected messenger \"Emily, midori\", got off"},
                      JudgeCase{"TheLastMessageOff", "messenger off", true, ""},
                      JudgeCase{"OneMessageShown", "messenger Emily, midori", true, ""},
                      JudgeCase{"OneMessageContains", "messenger contains midori", true, ""},
                      JudgeCase{"OneMessageNotOff", "messenger off", false,
                                "expected messenger off, got \"Emily, midori\""},
                      JudgeCase{"MessagesWhereNoneWasExpected", "no message", false,
                                "expected no message, got 2 messages"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a request block written as a session, and read back ----

struct WrittenCase {
    const char* name;
    // The block as it was sent, in the bytes of its own charset; the lines below are always UTF-8
    // text.
    std::string bytes;
    std::vector<std::string> lines;
};

class WrittenRequests : public ::testing::TestWithParam<WrittenCase> {};

// Checks both directions: the exact lines written for a block, then that parsing those lines gives
// the same bytes again. The second half guards against a form that looks right but loses
// something.
TEST_P(WrittenRequests, AreTheseLinesThatReadBackIntoTheBytes) {
    const WrittenCase& c = GetParam();
    const std::vector<std::string> lines = requestInSession(c.bytes);
    EXPECT_EQ(lines, c.lines);
    std::string text;
    for (const std::string& line : lines) {
        // The lines come without line breaks, so they are added before the text is parsed.
        text += line + "\n";
    }
    const ParsedSession parsed = parseSession(text);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    ASSERT_EQ(parsed.steps.size(), 1u);
    EXPECT_EQ(parsed.steps[0].request.bytes, c.bytes);
}

// The request form leaves out the closing line, because reading adds it back. Raw is used where
// reading would alter the block or the text cannot be decoded: no closing line, no request line, a
// byte ff under UTF-8, or no bytes at all. Raw lines therefore spell out their own \r\n. A line
// that reads "end" would close the block early, so its first letter is written as \x65.
INSTANTIATE_TEST_SUITE_P(
    Session, WrittenRequests,
    ::testing::Values(
        WrittenCase{"TextLines",
                    "NOTIFY PLUGIN/2.0\r\nID: memo\r\nReference0: a\\b\r\n\r\n",
                    {"request", "NOTIFY PLUGIN/2.0", "ID: memo", "Reference0: a\\\\b", "end"}},
        WrittenCase{"ShiftJisTextAndASeparator",
                    "GET PLUGIN/2.0\r\nCharset: Shift_JIS\r\nReference0: \x82\xdd\x01x\r\n\r\n",
                    {"request", "GET PLUGIN/2.0", "Charset: Shift_JIS",
                     "Reference0: \xe3\x81\xbf\\x01x", "end"}},
        WrittenCase{"ALineThatReadsEnd",
                    "GET PLUGIN/2.0\r\nend\r\n\r\n",
                    {"request", "GET PLUGIN/2.0", "\\x65nd", "end"}},
        WrittenCase{"NoClosingLine",
                    "GET PLUGIN/2.0\r\nID: x",
                    {"raw", "GET PLUGIN/2.0\\r\\n", "ID: x", "end"}},
        WrittenCase{"NoRequestLine", "hello\r\n\r\n", {"raw", "hello\\r\\n", "\\r\\n", "end"}},
        WrittenCase{"BytesOfNoText",
                    "GET PLUGIN/2.0\r\nCharset: UTF-8\r\nReference0: \xff\r\n\r\n",
                    {"raw", "GET PLUGIN/2.0\\r\\n", "Charset: UTF-8\\r\\n",
                     "Reference0: \\xFF\\r\\n", "\\r\\n", "end"}},
        WrittenCase{"Empty", "", {"raw", "end"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::tool
