// chatterwick-listen on the stand-in: the reader and the formatter as tables
// of cases, its command line and its file, and the listener itself in a
// thread of this process, fed by hand and by the plug-in through the host
// simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "http_client.h"
#include "listener_thread.h"
#include "platform/peer_api.h"
#include "simulator_window.h"
#include "status_messages.h"
#include "tools/common/json_text.h"
#include "tools/listen/http_answers.h"
#include "tools/listen/listen_options.h"
#include "tools/listen/listener.h"
#include "tools/listen/page_files.h"
#include "tools/listen/status_reading.h"
#include "tools/listen/text_file.h"
#include "tools/tool_main.h"

namespace chatterwick::listen {
namespace {

using testing::bytesOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::exchange;
using ::testing::HasSubstr;
using testing::HeldOutput;
using testing::HttpClient;
using ::testing::IsEmpty;
using testing::listenerShows;
using testing::ListenerThread;
using testing::request;
using testing::Shown;
using testing::simulatorWindowShows;
using ::testing::SizeIs;
using testing::statusText;
using testing::windowsOfClass;

// Wraps a text as a well-formed delivery: the status dwData, a cbData equal to the byte count, and
// a data pointer that is not null. bytesOf adds the terminating U+0000 unless told otherwise, so
// the count includes it: the 42 units of TWO_GHOSTS become 43 units, or 86 bytes.
ReceivedMessage messageOf(std::u16string_view text) {
    const std::string bytes = bytesOf(text);
    return {STATUS_MESSAGE_DATA, bytes.size(), true, bytes};
}

// Puts each sentence on a line of its own, so that a failed assertion on a Reading prints what the
// reader complained of.
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text + "\n";
    }
    return all;
}

// ---- the formatter ----

struct FormatCase {
    // Becomes the last part of the test's name through the lambda given to the instantiation, so
    // it must be unique within the suite and hold nothing but letters, digits and underscores.
    const char* name;
    std::u16string format;
    std::vector<std::u16string> values;
    std::u16string shown;
};

// Each case runs the formatter once with a format and its values; these cases are short, so none
// of them may be reported as cut.
class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, PutTheValuesInPlace) {
    const FormatCase& c = GetParam();
    // Starts out true so that the check below proves applyFormat writes the flag itself when
    // nothing was cut; a flag starting at false would pass even if it were never touched.
    bool cut = true;
    EXPECT_EQ(applyFormat(c.format, c.values, &cut), c.shown);
    EXPECT_FALSE(cut);
}

// A placeholder is an opening brace, decimal digits and a closing brace; what does not fit that,
// or has no value at its index, stays in the text as written. Doubled braces are no escape: in
// {{0}} the first brace is plain text, {0} becomes a, and the last brace is plain again, giving
// {a}. The twenty-digit number is larger than 64 bits can hold, so reading an index must not wrap
// round to a real one. Values are put in once and never scanned again.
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

// The uncut result would be 5000 times 1000, or 5,000,000 units, from a format of just 15,000. The
// size must equal the bound exactly, so the cut falls at the bound itself and not at the end of
// the last value that fits whole.
TEST(Formats, RepeatedPlaceholdersAreCutAtTheBound) {
    const std::u16string value(1000, u'x');
    std::u16string format;
    for (int i = 0; i < 5000; ++i) {
        format += u"{0}";
    }
    // Starts at the opposite of the expected answer, as in the cases above, so that the flag has
    // to be set by the call.
    bool cut = false;
    const std::u16string shown = applyFormat(format, {value}, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(shown.size(), MAX_SHOWN_UNITS);
}

// ---- the reader ----

struct ReaderCase {
    const char* name;
    // The delivery as the window would get it: dwData, cbData, whether lpData is not null, and the
    // bytes. The cases set these apart from one another on purpose, for instance a cbData of 20
    // with no data behind it.
    ReceivedMessage message;
    // Whether the message counts as a status at all. When it is false, the two members after it
    // are not compared.
    bool shown;
    bool on = false;
    std::u16string text = {};
    std::vector<std::string> problems = {};  // a part of each reported sentence, in order
    // The user's own format, which takes the place of the one in the message; without a value the
    // message's format is used.
    std::optional<std::u16string> format = std::nullopt;
};

// Runs readMessage on one delivery per case and checks both halves of its result: the status to
// show, if there is one, and the sentences that report what was odd. A message can have both,
// since some faults are reported and the text is shown all the same.
class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ShowsOrIgnoresEachMessage) {
    const ReaderCase& c = GetParam();
    const Reading reading = readMessage(c.message, c.format);
    // Stops the test when the two disagree, because the lines below would otherwise compare a
    // status that was not expected.
    ASSERT_EQ(reading.shown.has_value(), c.shown) << joined(reading.problems);
    if (reading.shown) {
        EXPECT_EQ(reading.shown->fields.on, c.on);
        EXPECT_EQ(reading.shown->text, c.text);
    }
    // The number of sentences must match before the loop indexes into them; this also catches a
    // complaint that the case did not foresee.
    ASSERT_THAT(reading.problems, SizeIs(c.problems.size())) << joined(reading.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_THAT(reading.problems[i], HasSubstr(c.problems[i]));
    }
}

// Unlike messageOf, takes raw bytes and any dwData, for messages with a stray byte or no
// terminator. The size is read before the bytes are moved from, which the left-to-right order of a
// braced list guarantees; plain call arguments would not promise that.
ReceivedMessage withData(std::uint64_t dwData, std::string bytes) {
    return {dwData, bytes.size(), true, std::move(bytes)};
}

// The separators are a backslash and the digit 0, two ordinary characters, and not U+0000. Thus
// \01\0 is a separator, the flag 1 and another separator. The fields run: sender, category, flag,
// format, values, and then a closing pair of separators.
const std::u16string TWO_GHOSTS = u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0";

// Two groups: damage that still leaves a readable text (odd size, no terminator, U+0000 inside,
// missing close) is reported and shown, while a wrong dwData, missing data, a flag other than 0 or
// 1, missing fields or too great a size is reported and ignored. TWO_GHOSTS is 86 bytes, so one
// more byte gives the 87 in the report. 4294967296 is 2 to the 32nd: an index kept in 32 bits
// would wrap to 0 and show aa. The last case claims a size one unit beyond the bound with no bytes
// behind it, so the size has to be judged before the bytes.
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

// The value is 524288 units, 1 MiB in UTF-16, and comes through uncut and without a complaint. It
// ties the bounds together: neither the limit on a message nor the one on shown text may drop
// below what this message needs.
TEST(Reader, MegabyteValueIsShownWhole) {
    const std::u16string letters(1 << 19, u'a');
    const Reading reading =
        readMessage(messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0" + letters + u"\\0\\0"));
    ASSERT_TRUE(reading.shown.has_value());
    EXPECT_EQ(reading.shown->text, letters);
    EXPECT_THAT(reading.problems, IsEmpty());
}

// ---- the lines it prints ----

TEST(Lines, ReadableLineKeepsOneMessageOnOneLine) {
    // Filled in by hand, without the reader, so that just the printing is under test. The carriage
    // return, line feed and tab must come out as \x0d, \x0a and \x09, since a raw line break would
    // make one message look like two; other characters stay as UTF-8.
    ShownStatus status;
    status.fields.on = true;
    status.text = u"rain\r\nand\tsun ♪";
    EXPECT_EQ(readableLine(status), "on: rain\\x0d\\x0aand\\x09sun ♪");
    status.fields.on = false;
    status.text = u"みどり";
    EXPECT_EQ(readableLine(status), "off: みどり");
}

TEST(Lines, JsonLineHoldsEveryField) {
    // The user's format changes the text field to [hello, Bee], while the format field still
    // carries the message's own {0}. A program reading the lines can therefore rebuild the text in
    // its own way.
    const Reading reading = readMessage(messageOf(TWO_GHOSTS), u"[{0}]");
    ASSERT_TRUE(reading.shown.has_value());
    // Parsing first proves that the line is valid JSON; dumping it again drops any difference in
    // spacing, so the comparison covers the fields, their values and their order.
    const auto line = tool::Json::parse(jsonStatusLine(*reading.shown));
    EXPECT_EQ(line.dump(), R"({"on":true,"text":"[hello, Bee]","sender":"Chatterwick",)"
                           R"("category":"Music","format":"{0}","values":["hello, Bee"]})");
}

// ---- the command line ----

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  // a part of it; empty when the line is understood
};

// Feeds whole command lines to the parser and looks at its error text alone; where the values end
// up is checked separately below.
class CommandLines : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLines, AreUnderstoodOrRefused) {
    const OptionsCase& c = GetParam();
    const ParsedListenOptions parsed = parseListenOptions(c.arguments);
    // The two branches are needed because an empty string is a part of any string: HasSubstr with
    // an empty expectation would pass for every error.
    if (c.error.empty()) {
        EXPECT_EQ(parsed.error, "");
    } else {
        EXPECT_THAT(parsed.error, HasSubstr(c.error));
    }
}

// Values may follow as the next argument or after an equals sign. Limits are tried just past their
// edge: a class name of 256 characters, a count of 0 and port 65536. The byte 0xFF cannot occur in
// UTF-8. Port 0 is accepted. Options that make sense only together are checked too, so --page-css
// without --serve is refused.
INSTANTIATE_TEST_SUITE_P(
    Listen, CommandLines,
    ::testing::Values(
        OptionsCase{"Nothing", {}, ""},
        OptionsCase{"Everything",
                    {"--class", "Other", "--format", "{0}", "--json", "--file", "now.txt",
                     "--off-text", "(away)", "--encoding", "utf-16", "--count", "3"},
                    ""},
        OptionsCase{"ValuesAfterEquals", {"--count=2", "--format={0} ♪"}, ""},
        OptionsCase{"UnknownOption", {"--colour"}, "unknown option --colour"},
        OptionsCase{"StrayArgument", {"now.txt"}, "unexpected argument now.txt"},
        OptionsCase{"MissingValue", {"--file"}, "--file needs a value"},
        OptionsCase{"FlagWithAValue", {"--json=yes"}, "--json takes no value"},
        OptionsCase{"EmptyClass", {"--class", ""}, "--class needs a class name"},
        OptionsCase{"LongClass", {"--class", std::string(256, 'c')}, "--class needs a class name"},
        OptionsCase{"OtherEncoding", {"--encoding", "shift_jis"}, "utf-8 or utf-16"},
        OptionsCase{"ZeroCount", {"--count", "0"}, "--count needs a whole number"},
        OptionsCase{"NegativeCount", {"--count", "-1"}, "--count needs a whole number"},
        OptionsCase{"CountWithText", {"--count", "3x"}, "--count needs a whole number"},
        OptionsCase{"NotUtf8", {"--format", "\xff"}, "--format needs UTF-8 text"},
        OptionsCase{"ServeAndPageCss", {"--serve", "8080", "--page-css", "page.css"}, ""},
        OptionsCase{"ServeWithoutPort", {"--serve", "127.0.0.1"}, "--serve needs [ADDRESS:]PORT"},
        OptionsCase{"ServePortTooLarge", {"--serve", "65536"}, "--serve needs"},
        OptionsCase{"ServeOnAName", {"--serve", "example.com:80"}, "--serve needs"},
        OptionsCase{"ServeOnIpv6WithoutBrackets", {"--serve", "::1:80"}, "--serve needs"},
        OptionsCase{"EmptyPageCss", {"--serve", "0", "--page-css", ""}, "--page-css needs a path"},
        OptionsCase{"PageCssWithoutServe", {"--page-css", "page.css"}, "which is not given"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLines, OptionsReachTheirFields) {
    const ParsedListenOptions parsed =
        parseListenOptions({"--class", "Other", "--format", "♪{0}", "--json", "--file", "now.txt",
                            "--off-text", "(away)", "--encoding", "utf-16", "--count", "3"});
    // A reference into parsed, which lives to the end of the test.
    const ListenOptions& options = parsed.options;
    EXPECT_EQ(options.windowClass, u"Other");
    EXPECT_EQ(options.format, u"♪{0}");
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.file, std::filesystem::path("now.txt"));
    EXPECT_EQ(options.offText, u"(away)");
    EXPECT_EQ(options.encoding, FileEncoding::utf16);
    EXPECT_EQ(options.count, 3u);
    // An option that was not given must stay without a value, because the absence of an address is
    // what says that no server is wanted.
    EXPECT_FALSE(options.serve.has_value());
}

struct ServeCase {
    const char* text;
    // No value means that the text must be refused.
    std::optional<ServeAddress> address;
};

// Covers the reading of [ADDRESS:]PORT on its own, including the address that a bare port gets.
class ServeAddresses : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeAddresses, AreReadOrRefused) {
    const ServeCase& c = GetParam();
    const auto address = parseServeAddress(c.text);
    // Both sides must agree before either is dereferenced below.
    ASSERT_EQ(address.has_value(), c.address.has_value()) << c.text;
    if (address) {
        EXPECT_EQ(address->address, c.address->address);
        EXPECT_EQ(address->port, c.address->port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listen, ServeAddresses,
    ::testing::Values(ServeCase{"8080", ServeAddress{"127.0.0.1", 8080}},
                      ServeCase{"0", ServeAddress{"127.0.0.1", 0}},
                      ServeCase{"localhost:80", ServeAddress{"127.0.0.1", 80}},
                      ServeCase{"127.0.0.2:65535", ServeAddress{"127.0.0.2", 65535}},
                      ServeCase{"0.0.0.0:8080", ServeAddress{"0.0.0.0", 8080}},
                      ServeCase{"[::1]:8080", ServeAddress{"::1", 8080}},
                      ServeCase{"", std::nullopt}, ServeCase{"65536", std::nullopt},
                      ServeCase{"-1", std::nullopt}, ServeCase{"80x", std::nullopt},
                      ServeCase{":80", std::nullopt}, ServeCase{"127.0.0.1:", std::nullopt},
                      ServeCase{"256.0.0.1:80", std::nullopt}, ServeCase{"::1:80", std::nullopt},
                      ServeCase{"[::1]80", std::nullopt}, ServeCase{"[::1", std::nullopt},
                      ServeCase{"stream.example:80", std::nullopt}));

// ---- the server's answers ----

struct HostCase {
    const char* host;
    const char* served;
    std::uint16_t port;
    bool ours;
};

// Checks which Host headers the server accepts as its own. A foreign name that has been pointed at
// this machine still arrives with that name in the Host header, which is how such a request is
// told from one for the server itself.
class Hosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(Hosts, AreThisServersOrNot) {
    const HostCase& c = GetParam();
    EXPECT_EQ(hostIsOurs(c.host, ServedAddress{c.served, c.port}), c.ours)
        << c.host << " on " << c.served;
}

INSTANTIATE_TEST_SUITE_P(
    DnsRebinding, Hosts,
    ::testing::Values(
        HostCase{"127.0.0.1:8080", "127.0.0.1", 8080, true},
        HostCase{"localhost:8080", "127.0.0.1", 8080, true},
        HostCase{"LocalHost:8080", "127.0.0.1", 8080, true},
        HostCase{"localhost", "127.0.0.1", 80, true}, HostCase{"127.0.0.1", "127.0.0.1", 80, true},
        HostCase{"[::1]:8080", "::1", 8080, true}, HostCase{"localhost:8080", "::1", 8080, true},
        HostCase{"127.0.0.1:8081", "127.0.0.1", 8080, false},
        HostCase{"localhost", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.2:8080", "127.0.0.1", 8080, false},
        HostCase{"evil.example:8080", "127.0.0.1", 8080, false},
        HostCase{"localhost.evil.example:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1.nip.example:8080", "127.0.0.1", 8080, false},
        HostCase{"", "127.0.0.1", 8080, false}, HostCase{"127.0.0.1:", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1:8080:1", "127.0.0.1", 8080, false},
        HostCase{"[::1:8080", "::1", 8080, false},
        HostCase{"192.168.1.5:8080", "192.168.1.5", 8080, true},
        HostCase{"localhost:8080", "192.168.1.5", 8080, false},
        HostCase{"192.168.1.5:8080", "0.0.0.0", 8080, true},
        HostCase{"localhost:8080", "0.0.0.0", 8080, true},
        HostCase{"streamer-pc:8080", "0.0.0.0", 8080, false},
        // Short, whole-number, octal and hexadecimal forms of 127.0.0.1, which
        // Windows's own reader takes: refused on every platform alike.
        HostCase{"127.1:8080", "127.0.0.1", 8080, false},
        HostCase{"2130706433:8080", "127.0.0.1", 8080, false},
        HostCase{"0x7f.0.0.1:8080", "127.0.0.1", 8080, false},
        HostCase{"0177.0.0.1:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.01:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.1.:8080", "127.0.0.1", 8080, false},
        HostCase{"127.0.0.256:8080", "127.0.0.1", 8080, false},
        HostCase{"127.1:8080", "0.0.0.0", 8080, false},
        HostCase{"[::1%1]:8080", "::1", 8080, false}, HostCase{"::1:8080", "::1", 8080, false},
        HostCase{"[::ffff:127.0.0.1]:8080", "127.0.0.1", 8080, false}));

// One request and the expected decision: the status, the route that was chosen, and whether the
// connection is to be closed after the answer.
struct AnswerCase {
    const char* name;
    const char* method;
    const char* target;
    // No value leaves the Host header out altogether, which is a different thing from an empty
    // one.
    std::optional<const char*> host;
    unsigned status;
    std::optional<Route> route = std::nullopt;
    bool close = false;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Shared by the tests that call answerRequest directly; no socket is opened for it, it just stands
// for the address a server would have.
const ServedAddress LOOPBACK_8080{"127.0.0.1", 8080};
// The state is handed to answerRequest as finished text, so any valid JSON will do; the letters
// outside ASCII show that bytes pass through unchanged.
const std::string STATE = R"({"on":true,"text":"みどり"})";

// A request as a browser's own page sends it.
RequestHead headOf(std::string_view method, std::string_view target,
                   std::optional<std::string_view> host) {
    // The last three values are what the browser reports of the asking page: its relation to the
    // server, the mode of the fetch and what the result is for. Same-origin values keep the
    // cross-site rules out of tests that are about something else. The head is built from views,
    // so the texts passed in must outlive it.
    RequestHead head{method, target, {}, "same-origin", "cors", "empty"};
    if (host) {
        head.hosts.push_back(*host);
    }
    return head;
}

PageSettings pageWithAFont() {
    PageSettings page{u"(away)", "", {}, {}};
    // The key is the decoded path without a leading slash, and it has a space in it. A request has
    // to write that as %20, so finding this file also proves that the target is decoded before the
    // lookup.
    page.files["fonts/my font.woff2"] = PageFile{"font/woff2", "FONT"};
    return page;
}

TEST_P(Answers, FollowTheRoutesAndTheHost) {
    const AnswerCase& c = GetParam();
    // A pure function call: request, served address, page and state go in and the whole answer
    // comes out, so the routes can be tested without a thread or a socket.
    const Answer answer =
        answerRequest(headOf(c.method, c.target, c.host), LOOPBACK_8080, pageWithAFont(), STATE);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.route, c.route);
    EXPECT_EQ(answer.close, c.close);
    EXPECT_EQ(answer.body.find("Access-Control"), std::string::npos);
}

// The order of the checks shows in the cases: POST /nothing with a foreign Host gives 421, not 405
// or 404, so the Host is judged first. Refusals for the Host or the method close the connection,
// while a plain 404 leaves it open. The query is not part of the route, so /?style=a is the page,
// but a trailing slash makes another path.
INSTANTIATE_TEST_SUITE_P(
    Routes, Answers,
    ::testing::Values(
        AnswerCase{"Page", "GET", "/", "127.0.0.1:8080", 200, Route::page},
        AnswerCase{"PageWithStyle", "GET", "/?style=a", "localhost:8080", 200, Route::page},
        AnswerCase{"Events", "GET", "/events", "127.0.0.1:8080", 200, Route::events},
        AnswerCase{"Status", "GET", "/status", "127.0.0.1:8080", 200, Route::status},
        AnswerCase{"StatusByHead", "HEAD", "/status", "127.0.0.1:8080", 200, Route::status},
        AnswerCase{"NoSuchRoute", "GET", "/index.html", "127.0.0.1:8080", 404},
        AnswerCase{"RouteWithATrailingSlash", "GET", "/status/", "127.0.0.1:8080", 404},
        AnswerCase{"Post", "POST", "/status", "127.0.0.1:8080", 405, std::nullopt, true},
        AnswerCase{"Options", "OPTIONS", "/events", "127.0.0.1:8080", 405, std::nullopt, true},
        AnswerCase{"ForeignHost", "GET", "/status", "evil.example:8080", 421, std::nullopt, true},
        AnswerCase{"ForeignHostFirst", "POST", "/nothing", "evil.example", 421, std::nullopt, true},
        AnswerCase{"NoHost", "GET", "/", std::nullopt, 400, std::nullopt, true},
        AnswerCase{"FileTheCssNames", "GET", "/fonts/my%20font.woff2", "127.0.0.1:8080", 200,
                   Route::file},
        AnswerCase{"FileItDoesNotName", "GET", "/fonts/other.woff2", "127.0.0.1:8080", 404},
        AnswerCase{"FileOutOfTheFolder", "GET", "/../page.css", "127.0.0.1:8080", 404}),
    [](const auto& info) { return std::string(info.param.name); });

// What a browser says of whose page asked, and what the server makes of it.
struct FetchCase {
    const char* name;
    const char* target;
    // This member and the two after it stand for the browser's Sec-Fetch-Site, Sec-Fetch-Mode and
    // Sec-Fetch-Dest headers; an empty string means that the browser did not send the header.
    const char* site;
    const char* mode;
    const char* dest;
    unsigned status;
};

// Keeps the Host valid throughout and varies just what the browser says of the asking page, so a
// 403 here can come from nothing but those three values.
class FetchSites : public ::testing::TestWithParam<FetchCase> {};

TEST_P(FetchSites, AnotherSitesPageGetsNothingButATab) {
    const FetchCase& c = GetParam();
    const RequestHead head{"GET", c.target, {"127.0.0.1:8080"}, c.site, c.mode, c.dest};
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, c.status);
}

// From another site, just the page itself opened as a whole tab is let through, with or without a
// query. The same page in a frame is refused, and so is a tab opened on /events. Missing values
// are accepted, because older browsers do not send them, which leaves the Host check to decide for
// those.
INSTANTIATE_TEST_SUITE_P(
    Listen, FetchSites,
    ::testing::Values(
        FetchCase{"SourceOpenedByTheProgram", "/", "none", "navigate", "document", 200},
        FetchCase{"OldBrowserSaysNothing", "/events", "", "", "", 200},
        FetchCase{"PagesOwnStream", "/events", "same-origin", "cors", "empty", 200},
        FetchCase{"PagesOwnFont", "/fonts/my%20font.woff2", "same-origin", "cors", "font", 200},
        FetchCase{"TabSentByTheZipsPageFile", "/?size=40", "cross-site", "navigate", "document",
                  200},
        FetchCase{"FrameOfAnotherSite", "/", "cross-site", "navigate", "iframe", 403},
        FetchCase{"StreamForAnotherSite", "/events", "cross-site", "cors", "empty", 403},
        FetchCase{"StatusForAnotherSite", "/status", "cross-site", "no-cors", "empty", 403},
        FetchCase{"FontForAnotherSite", "/fonts/my%20font.woff2", "cross-site", "cors", "font",
                  403},
        FetchCase{"TabToTheStream", "/events", "cross-site", "navigate", "document", 403}),
    [](const auto& info) { return std::string(info.param.name); });

// Two Host fields are an error even when they are equal. In the second half a valid one comes
// first and a foreign one last, and the answer is still 400 and not 421: the count is judged
// before the names.
TEST(Answers, EveryHostFieldCounts) {
    RequestHead head = headOf("GET", "/status", "127.0.0.1:8080");
    head.hosts.push_back("127.0.0.1:8080");
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, 400);
    head.hosts.back() = "evil.example:8080";
    EXPECT_EQ(answerRequest(head, LOOPBACK_8080, pageWithAFont(), STATE).status, 400);
}

TEST(Answers, StatusAndEventsCarryTheState) {
    const PageSettings page = pageWithAFont();
    const auto host = std::optional<std::string_view>("127.0.0.1:8080");
    const Answer status = answerRequest(headOf("GET", "/status", host), LOOPBACK_8080, page, STATE);
    // The status body ends in a line feed, the events body in a blank line; the tests that go over
    // a socket rely on the same endings.
    EXPECT_EQ(status.body, STATE + "\n");
    EXPECT_EQ(status.contentType, "application/json; charset=utf-8");
    const Answer events = answerRequest(headOf("GET", "/events", host), LOOPBACK_8080, page, STATE);
    // In an event stream a blank line ends each block. The first block tells the browser to wait
    // 2000 milliseconds before it connects again, and the second carries the current state, so a
    // new client need not wait for the next message.
    EXPECT_EQ(events.body, "retry: 2000\n\ndata: " + STATE + "\n\n");
    EXPECT_EQ(events.contentType, "text/event-stream; charset=utf-8");
    // Later events carry the data block alone, without the retry line. One data line is enough as
    // long as the state is a single line of JSON.
    EXPECT_EQ(eventBytes("{}"), "data: {}\n\n");
    const Answer font =
        answerRequest(headOf("GET", "/fonts/my%20font.woff2", host), LOOPBACK_8080, page, STATE);
    EXPECT_EQ(font.contentType, "font/woff2");
    EXPECT_EQ(font.body, "FONT");
}

TEST(Page, HoldsTheOffTextAndTheCssWithoutLettingThemOut) {
    // Hostile text comes in by three ways at once: the off text, the CSS from the settings and the
    // style in the URL. The first must be escaped as HTML and the other two as CSS, since entities
    // mean nothing inside a style element.
    const std::string html = pageHtml(
        PageSettings{u"<b>&\"みどり\"</b>", "#text { color: red; } </style><script>", {}, {}},
        "/?style=body%20%7B%20font-size%3A%2080px%20%7D%20%3C%2Fstyle%3E");
    EXPECT_THAT(
        html,
        HasSubstr(
            R"(<div id="text"><span>&lt;b&gt;&amp;&quot;みどり&quot;&lt;/b&gt;</span></div>)"));
    // The less-than sign is written as the CSS escape \3c, so the HTML parser never sees a closing
    // style tag. The space after it belongs to the escape: without it, a following hexadecimal
    // digit would be read as part of the number.
    EXPECT_THAT(html, HasSubstr(R"(#text { color: red; } \3c /style>\3c script>)"));
    // The query is percent-decoded first and escaped afterwards; the other way round, %3C would
    // slip past the escaping and turn into a tag.
    EXPECT_THAT(html, HasSubstr(R"(body { font-size: 80px } \3c /style>)"));
    EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));  // only the page's own
    EXPECT_THAT(html, HasSubstr("new EventSource(\"/events\")"));
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from the network
}

// The look's settings, from the listener's options and from the URL alike.
struct LookCase {
    const char* name;
    const char* value;
    bool taken;
};

// Tries one name and value at a time on a fresh look. The value ends up inside the page's style,
// so the rules accept known forms and do not search for bad characters.
class LookSettings : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookSettings, AreTakenOrRefused) {
    const LookCase& c = GetParam();
    PageLook look;
    // setLook answers with an error sentence, and an empty one means that the value was taken.
    EXPECT_EQ(setLook(look, c.name, c.value).empty(), c.taken) << c.name << "=" << c.value;
}

// Sizes and outlines take a whole number, with or without px; 0 is fine for an outline but not for
// a size, and 1001 and 51 lie past their limits. Colours are names in any case or hexadecimal
// digits with or without the hash, though not five of them. An unknown setting such as shadow is
// refused in the same way as a bad value.
INSTANTIATE_TEST_SUITE_P(
    Listen, LookSettings,
    ::testing::Values(LookCase{"size", "40", true}, LookCase{"size", "40px", true},
                      LookCase{"size", "0", false}, LookCase{"size", "1001", false},
                      LookCase{"size", "4e1", false}, LookCase{"size", "40;}body{", false},
                      LookCase{"outline", "0", true}, LookCase{"outline", "6px", true},
                      LookCase{"outline", "51", false}, LookCase{"outline", "-1", false},
                      LookCase{"color", "#fff4c2", true}, LookCase{"color", "fff4c2", true},
                      LookCase{"color", "#abcd", true}, LookCase{"color", "Gold", true},
                      LookCase{"color", "#abcde", false}, LookCase{"color", "red;x", false},
                      LookCase{"color", "url(x)", false}, LookCase{"outline-color", "navy", true},
                      LookCase{"outline-color", "", false}, LookCase{"align", "center", true},
                      LookCase{"align", "middle", false}, LookCase{"fit", "wrap", true},
                      LookCase{"fit", "ellipsis", true}, LookCase{"fit", "shrink", true},
                      LookCase{"fit", "scroll", true}, LookCase{"fit", "squeeze", false},
                      LookCase{"shadow", "1", false}));

TEST(Page, LookComesFromTheSettingsWithTheUrlOverThem) {
    PageSettings page{u"", "", {}, {}};
    // An assertion that stops the test, because each check below depends on both settings having
    // been taken.
    ASSERT_EQ(setLook(page.look, "size", "40"), "");
    ASSERT_EQ(setLook(page.look, "color", "gold"), "");
    const std::string own = pageHtml(page, "/");
    // Settings that were never given are left out of the rule, so the page's own style decides
    // them; fit is no CSS variable but an attribute, and has the default wrap.
    EXPECT_THAT(own, HasSubstr(":root { --size: 40px; --color: gold; }"));
    EXPECT_THAT(own, HasSubstr(R"(data-fit="wrap")"));
    // The URL wins for one setting at a time: size goes from 40 to 24, outline, align and fit are
    // added, and gold stays, because x;y is no valid colour and so replaces nothing.
    const std::string url = pageHtml(page, "/?size=24&outline=6&align=right&fit=shrink&color=x;y");
    EXPECT_THAT(url, HasSubstr(":root { --size: 24px; --color: gold; --outline: 6px; "
                               "--align: right; }"));
    EXPECT_THAT(url, HasSubstr(R"(data-fit="shrink")"));
    // What is not a value of a setting reaches nothing.
    EXPECT_EQ(url.find("x;y"), std::string::npos);
}

TEST(Page, PolicyLetsTheStreamersFilesInAndNoFrameAround) {
    PageSettings page = pageWithAFont();
    // The files come from the page's own server, which the policy calls 'self'. They are allowed
    // just while the page has files to serve.
    EXPECT_THAT(pagePolicy(page), HasSubstr("img-src data: 'self'; font-src 'self'"));
    EXPECT_THAT(pagePolicy(page), HasSubstr("frame-ancestors 'none'"));
    page.files.clear();
    EXPECT_THAT(pagePolicy(page), HasSubstr("img-src data:;"));
    EXPECT_EQ(pagePolicy(page).find("'self'; font"), std::string::npos);
    // With no files the font rule disappears entirely, and a policy without it falls back to its
    // default-src.
    EXPECT_EQ(pagePolicy(page).find("font-src"), std::string::npos);
}

TEST(PageFiles, AreTheFontsAndImagesThatTheCssNamesInItsFolder) {
    // The same font is named twice, once with URL in capitals, spaces and single quotes, and must
    // be listed once. The rest are forms that must not lead out of the folder or to the network: a
    // data URL, other hosts, an absolute path, dot segments and a drive letter with a backslash.
    const std::string css = R"(@font-face { src: url("fonts/My Font.woff2") format("woff2"),
        URL( 'fonts/My Font.woff2' ); }
      body { background: url(back.png); }
      a { background: url(data:image/png;base64,AAAA), url(http://evil.example/x.png),
          url(/etc/passwd), url(../up.png), url(a/./b.png), url(C:\secret.png),
          url(//evil.example/y.png), url(notes.txt); })";
    // The order is that of first appearance. notes.txt is named here although it is neither a font
    // nor an image; its missing content type below is what sets it apart.
    EXPECT_THAT(namedFiles(css),
                ElementsAreArray({"fonts/My Font.woff2", "back.png", "notes.txt"}));
    // The extension is compared without regard to case, while the name itself keeps its capitals.
    EXPECT_EQ(fileContentType("fonts/My Font.WOFF2"), "font/woff2");
    EXPECT_EQ(fileContentType("back.png"), "image/png");
    EXPECT_EQ(fileContentType("notes.txt"), "");
}

TEST(Page, QueryValuesArePercentDecoded) {
    // A plus sign becomes a space, as in form data, and the bytes E3 81 BF together make one
    // character, so decoding works on bytes and not on characters.
    EXPECT_EQ(queryValue("/?style=a%20b+c%3B%e3%81%bf", "style"), "a b c;み");
    EXPECT_EQ(queryValue("/?x=1&style=%7Bcolor%3Ared%7D&y", "style"), "{color:red}");
    // An empty string means the name is there without a value; no value at all, as further down,
    // means the name is not in the query. A caller can tell the two apart.
    EXPECT_EQ(queryValue("/?style", "style"), "");
    // A percent sign without two hexadecimal digits after it stays as it is, and the rest of the
    // value is kept.
    EXPECT_EQ(queryValue("/?style=%zz%4", "style"), "%zz%4");
    // Names are compared whole: styles begins with style but is another name.
    EXPECT_EQ(queryValue("/?styles=a", "style"), std::nullopt);
    EXPECT_EQ(queryValue("/", "style"), std::nullopt);
}

// ---- the file ----

class TextFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name joins the run's seed and the test's name, so tests that use this fixture do not
        // share a folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("chatterwick-listen-test-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that was broken off may have left under the same name; the checks on
        // the folder's content depend on an empty start.
        std::filesystem::remove_all(folder_);
        // The name of a test with parameters holds a slash, which makes two levels of folders
        // here, so a call that creates just the last one would fail.
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

  public:
    // Public and static because the free function fileComesToHold calls it too. A file that cannot
    // be opened reads as an empty string, so a test that needs the file to exist must check that
    // separately. Binary mode keeps Windows from changing line ends.
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  protected:
    // The order of a directory listing is not specified; the tests that use this expect one name
    // or none, so they need no sorting.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path folder_;
};

TEST_F(TextFile, IsReplacedWholeAndLeavesNothingBeside) {
    const auto path = folder_ / "now.txt";
    // The first text is longer than the second on purpose: writing over it without shortening the
    // file would leave its tail behind.
    EXPECT_EQ(replaceFile(path, fileBytes(u"a longer first text", FileEncoding::utf8)), "");
    EXPECT_EQ(replaceFile(path, fileBytes(u"みどり", FileEncoding::utf8)), "");
    EXPECT_EQ(contents(path), "みどり");
    // Nothing else may stay in the folder, such as a temporary file used for the replacement.
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

TEST_F(TextFile, Utf16HasItsByteOrderMark) {
    // The length 6 is given because the text holds a zero byte, where a plain literal would end.
    // The bytes are FF FE, then 61 00 for a and 7F 30 for U+307F, low byte first. The literal is
    // split after \xFE because the letter a would otherwise be read as another hexadecimal digit.
    EXPECT_EQ(fileBytes(u"aみ", FileEncoding::utf16), std::string("\xFF\xFE"
                                                                  "a\0\x7f\x30",
                                                                  6));
    // Even an empty text has the mark in UTF-16, so an empty off text leaves a file of two bytes
    // there and of none in UTF-8.
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf16), "\xFF\xFE");
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf8), "");
}

TEST_F(TextFile, MissingFolderIsNamedWithTheSystemsReason) {
    const auto folder = folder_ / "missing";
    const std::string failure = replaceFile(folder / "now.txt", "x");
    EXPECT_THAT(failure, HasSubstr("cannot write " + (folder / "now.txt").string()));
    EXPECT_THAT(failure, HasSubstr("the folder " + folder.string() + " does not exist ("));
    // Takes the expected wording from the system at run time, since it differs between platforms.
    EXPECT_THAT(failure, HasSubstr(std::generic_category().message(ENOENT)));
    // The missing folder must not be created as a side effect of the attempt.
    EXPECT_THAT(folderNames(), IsEmpty());
}

TEST_F(TextFile, FolderThatIsAFileIsNamed) {
    const auto notAFolder = folder_ / "plain.txt";
    // Makes a plain file whose path then serves as a folder, which fails in another way than a
    // path that does not exist.
    ASSERT_EQ(replaceFile(notAFolder, "x"), "");
    const std::string failure = replaceFile(notAFolder / "now.txt", "x");
    EXPECT_THAT(failure, HasSubstr("the folder " + notAFolder.string()));
}

TEST_F(TextFile, IsReadWithinItsBound) {
    const auto path = folder_ / "page.css";
    ASSERT_EQ(replaceFile(path, "#text { color: red; }"), "");
    std::string css;
    EXPECT_EQ(readFile(path, 100, css), "");
    EXPECT_EQ(css, "#text { color: red; }");
    // The file has 21 bytes: well within the bound of 100 above, and past the 5 allowed here, so
    // it is refused rather than cut short.
    EXPECT_THAT(readFile(path, 5, css), HasSubstr("longer than 5 bytes"));
    EXPECT_THAT(readFile(folder_ / "missing.css", 100, css),
                HasSubstr("cannot read " + (folder_ / "missing.css").string() + ": "));
}

// ---- the listener in a thread of this process ----

TEST(Listener, BadInputNeverStopsIt) {
    // Sends ten messages, good and bad in turn, to one listener. The reports number them from 1
    // and count the bad ones too, which is why the first complaint is about message 2.
    ListenerThread listener({"--class", "ListenHostile"}, u"ListenHostile");
    ASSERT_NE(listener.window(), nullptr);
    const std::string good = bytesOf(statusText(true, u"first"));
    EXPECT_EQ(listener.send(statusText(true, u"first")), TRUE);
    listener.send(7, good);
    listener.send(STATUS_MESSAGE_DATA, "");
    // The last argument sends a null pointer while cbData still gives the size of the text.
    listener.send(STATUS_MESSAGE_DATA, good, true);
    // Seven bytes are three whole units and one byte over. What is left is no status either, so
    // nothing is printed for it.
    listener.send(STATUS_MESSAGE_DATA, good.substr(0, 7));
    // This one lacks its terminator, but it is readable, so it appears both in the output and
    // among the reports.
    listener.send(STATUS_MESSAGE_DATA, bytesOf(statusText(true, u"second"), false));
    listener.send(u"no fields at all");
    listener.send(std::u16string(1 << 19, u'a'));
    listener.send(u"Chatterwick\\0Music\\01\\0{99999999999999999999}\\0x\\0\\0");
    listener.send(statusText(false, u"last"));
    listener.close();
    EXPECT_EQ(listener.status(), 0);
    // Compared after close, and as a whole: four of the ten messages may leave a line, in the
    // order in which they were sent.
    EXPECT_EQ(listener.out(), "on: first\non: second\non: {99999999999999999999}\noff: last\n");
    const std::string err = listener.err();
    for (const char* report :
         {"message 2: dwData 7", "message 3: cbData 0", "message 4: no data",
          "message 5: cbData 7 is odd", "message 6: no terminating U+0000",
          "message 7: not a status", "message 8: not a status message (524288 units"}) {
        EXPECT_THAT(err, HasSubstr(report));
    }
}

TEST(Listener, CountEndsItAndLaterMessagesAreNotShown) {
    // With a count of 2 the listener ends by itself, and the first message must not use up one of
    // the two, because it is no status.
    ListenerThread listener({"--class", "ListenCount", "--count", "2", "--json"}, u"ListenCount");
    ASSERT_NE(listener.window(), nullptr);
    listener.send(u"not one");
    listener.send(statusText(true, u"a"));
    listener.send(statusText(true, u"b"));
    // Waits for the listener without asking it to close; if the count were not kept, this would be
    // the step that never returns.
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    // Built by a lambda that is called on the spot. Each output line is parsed by itself, so a
    // status spread over two lines would make the parsing fail.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(listener.out());
        for (std::string line; std::getline(in, line);) {
            all.push_back(tool::Json::parse(line)["text"].get<std::string>());
        }
        return all;
    }();
    EXPECT_THAT(lines, ElementsAre("a", "b"));
    EXPECT_TRUE(windowsOfClass(u"ListenCount").empty());
}

#ifndef _WIN32
// The stand-in takes SIGINT for Ctrl-C.
TEST(Listener, CtrlCEndsIt) {
    ListenerThread listener({"--class", "ListenCtrlC"}, u"ListenCtrlC");
    // Has to come before the signal is raised: SIGINT with no handler in place would end the whole
    // test program.
    ASSERT_NE(listener.window(), nullptr);
    listener.send(statusText(true, u"before"));
    // A signal goes to the process, not to one listener, so no other listener may be running in
    // this process at this point.
    std::raise(SIGINT);
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(listener.out(), "on: before\n");
}
#endif

TEST(Listener, WindowThatCannotBeMadeEndsWithStatusOne) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    ListenOptions options;
    // Set on the options directly, because the command line refuses an empty class name before a
    // window is ever tried.
    options.windowClass.clear();  // no window opens without a class name
    // Runs on the test's own thread, so the failure has to make it return; a listener that did
    // start would block the test here.
    EXPECT_EQ(listen(options, io), 1);
    EXPECT_THAT(err.str(), HasSubstr("cannot open a window"));
}

TEST(Listener, UsageTextOnlyWithHelp) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    // Help is an answer and goes to the output with status 0; a line that is not understood gives
    // status 2 and one sentence on the error stream, without the usage text. Failures at run time
    // give 1, as other tests here show.
    EXPECT_EQ(runListener({"--help"}, io), 0);
    EXPECT_THAT(out.str(), HasSubstr("Usage: chatterwick-listen"));
    std::ostringstream out2;
    std::ostringstream err2;
    const tool::ToolIo io2{in, out2, err2, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--count"}, io2), 2);
    EXPECT_EQ(out2.str(), "");
    EXPECT_EQ(err2.str(), "chatterwick-listen: --count needs a value\n");
}

// Gives the listener tests their own suite name while keeping the folder, its clean-up and its
// helpers.
class ListenerFile : public TextFile {};

// Waits, within a generous bound, until the file holds the bytes; it reads as
// seldom as a program that shows the file would, since on Windows a reader
// that has the file open holds up its replacement.
bool fileComesToHold(const std::filesystem::path& path, const std::string& bytes) {
    for (int wait = 0; wait < 1200; ++wait) {
        if (TextFile::contents(path) == bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(ListenerFile, HoldsTheOffTextFromTheStartEachTextAndTheOffTextAfterTheEnd) {
    const auto path = folder_ / "now.txt";
    {
        // The inner scopes destroy each listener before the next one opens the same class and
        // file.
        ListenerThread listener({"--class", "ListenFile", "--file", path.string()}, u"ListenFile");
        ASSERT_NE(listener.window(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(path));  // there, and empty, before any message
        EXPECT_EQ(contents(path), "");
        listener.send(statusText(true, u"Listening to the rain ♪"));
        // Not a status, so it must not change the file; the text sent just before has to be the
        // one found there.
        listener.send(u"ignored");
        // Polls because the file may be written a little after send has returned.
        EXPECT_TRUE(fileComesToHold(path, "Listening to the rain ♪")) << listener.err();
        listener.close();
        // Needs no polling: once close has returned, the off text must already be in place.
        // Without --off-text it is empty.
        EXPECT_EQ(contents(path), "");
    }
    {
        ListenerThread listener({"--class", "ListenFile", "--file", path.string(), "--off-text",
                                 "(away)", "--encoding", "utf-16"},
                                u"ListenFile");
        // Read straight after the start, before any message: the file begins with the off text, in
        // the chosen encoding and with its mark.
        EXPECT_EQ(contents(path), fileBytes(u"(away)", FileEncoding::utf16));
        listener.send(statusText(true, u"a, み"));
        EXPECT_TRUE(fileComesToHold(path, fileBytes(u"a, み", FileEncoding::utf16)));
        listener.close();
        EXPECT_EQ(contents(path), fileBytes(u"(away)", FileEncoding::utf16));
    }
    // The count reached ends it as WM_CLOSE does.
    ListenerThread listener(
        {"--class", "ListenFile", "--file", path.string(), "--off-text", "(away)", "--count", "1"},
        u"ListenFile");
    listener.send(statusText(true, u"a, み"));
    listener.join();
    EXPECT_EQ(listener.out(), "on: a, み\n");
    EXPECT_EQ(contents(path), "(away)");
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

struct UnwritableCase {
    const char* name;
    const char* folder;  // below the test's folder
    bool folderIsAFile;
};

// Takes its parameter from the interface class, since TextFile already derives from Test and
// TestWithParam would bring in a second one.
class UnwritableFile : public TextFile, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, EndsTheListenerAtOnceNamingTheFolder) {
    const UnwritableCase& c = GetParam();
    const auto folder = folder_ / c.folder;
    // For this case the path that serves as the folder is made a plain file; in the other case it
    // is left missing.
    if (c.folderIsAFile) {
        ASSERT_EQ(replaceFile(folder, "x"), "");
    }
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    // Called on this thread, so the test can only go on if the listener gives up by itself and
    // does not wait for messages.
    EXPECT_EQ(
        runListener({"--class", "ListenUnwritable", "--file", (folder / "now.txt").string()}, io),
        1);
    EXPECT_THAT(err.str(), HasSubstr("chatterwick-listen: cannot write "));
    EXPECT_THAT(err.str(), HasSubstr("the folder " + folder.string()));
    // The file is tried before the listener announces itself, so nobody is told that it listens
    // when it is about to end.
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("listening")));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(windowsOfClass(u"ListenUnwritable").empty());
}

INSTANTIATE_TEST_SUITE_P(Listen, UnwritableFile,
                         ::testing::Values(UnwritableCase{"MissingFolder", "missing", false},
                                           UnwritableCase{"FolderIsAFile", "plain.txt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Five times as long as the plug-in waits for one window, against a loaded
// machine: held output would hold the sender until it is released, for ever.
constexpr std::chrono::milliseconds SEND_LIMIT{5000};

TEST_F(ListenerFile, HeldOutputNeverHoldsTheSender) {
    const auto path = folder_ / "now.txt";
    constexpr int MESSAGES = 20;
    // Declared before the listener and so destroyed after it, because the listener writes into it
    // until its thread has ended.
    HeldOutput held;
    ListenerThread listener(
        {"--class", "ListenHeld", "--file", path.string(), "--count", std::to_string(MESSAGES)},
        u"ListenHeld", {}, &held);
    ASSERT_NE(listener.window(), nullptr);
    std::string expected;
    int taken = 0;
    // Sends with a time limit and stops at the first message that is not taken. The loop counter
    // lives outside the loop, since the steps after it depend on how many got through.
    for (; taken < MESSAGES; ++taken) {
        const std::string number = std::to_string(taken);
        if (!listener.sendWithin(
                statusText(true, u"text " + std::u16string(number.begin(), number.end())),
                SEND_LIMIT)) {
            break;
        }
        expected += "on: text " + number + "\n";
    }
    EXPECT_EQ(taken, MESSAGES) << "the listener did not take a message while its output was held";
    // Has to come before the wait below: the listener cannot finish while its writing is blocked.
    held.release();
    // With fewer messages than the count the listener would not end by itself and join would wait
    // for ever, so that path closes it instead.
    if (taken == MESSAGES) {
        listener.join();  // --count: it ends once the last message is written
    } else {
        listener.close();
    }
    EXPECT_EQ(listener.status(), 0);
    // Nothing may be lost or put in another order while the output was held; the 20 lines must
    // come out as they were sent.
    EXPECT_EQ(held.text(), expected);
    EXPECT_EQ(contents(path), "");  // the off text, after the end
}

TEST_F(ListenerFile, WaitingBoundCountsMessagesAsWellAsBytes) {
    constexpr std::size_t BEYOND = 10;
    HeldOutput held;
    ListenerThread listener({"--class", "ListenWaiting"}, u"ListenWaiting", {}, &held);
    ASSERT_NE(listener.window(), nullptr);
    listener.send(statusText(true, u"held"));
    // Makes sure the first message has left the queue and is stuck in the write. Otherwise it
    // could still take up one of the waiting places, and one message more than the expected 10
    // would be lost.
    held.waitForAWriter();
    // Short messages, far from the bound in bytes: only their number stops them.
    const std::string bytes = bytesOf(statusText(true, u"a"));
    // The queue takes MAX_WAITING_MESSAGES of these, and the 10 after them find no room. Sending
    // goes on regardless, because a full queue drops messages and does not hold the sender.
    for (std::size_t i = 0; i < MAX_WAITING_MESSAGES + BEYOND; ++i) {
        listener.send(STATUS_MESSAGE_DATA, bytes);
    }
    held.release();
    listener.close();
    // The loss is told as a number, so whoever reads the output knows that it is not complete.
    EXPECT_THAT(listener.err(), HasSubstr(std::to_string(BEYOND) + " message(s) lost"));
}

// ---- the listener's server, over loopback ----

std::string stateLine(bool on, const std::u16string& text) {
    const Reading reading = readMessage(messageOf(statusText(on, text)));
    return reading.shown ? jsonStatusLine(*reading.shown) : "";
}

// Starts a real listener with its server on the loopback address for each test, with the off text
// (away) as the state before any message.
class ServedListener : public ::testing::Test {
  protected:
    ServedListener()
        : listener_({"--class", "ListenServed", "--serve", "127.0.0.1:0", "--off-text", "(away)"},
                    u"ListenServed") {}
    void SetUp() override {
        // Checked here and not in the constructor, because an assertion that returns from its
        // function cannot be used in a constructor.
        ASSERT_NE(listener_.window(), nullptr);
        ASSERT_NE(listener_.port(), 0) << listener_.err();
    }
    std::uint16_t port() const { return listener_.port(); }

    ListenerThread listener_;
};

TEST_F(ServedListener, StatusAndEventsFollowEveryMessage) {
    // Written out by hand: before any message there is no sender, format or value, just the off
    // text. The raw string needs its own delimiter, because the text contains a closing
    // parenthesis followed by a quotation mark.
    const std::string before =
        R"j({"on":false,"text":"(away)","sender":"","category":"","format":"","values":[]})j";
    const std::string status = exchange(port(), request(port(), "GET", "/status"));
    EXPECT_THAT(status, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(status, HasSubstr("\r\nCache-Control: no-store\r\n"));
    EXPECT_THAT(status, ::testing::EndsWith("\r\n\r\n" + before + "\n"));
    EXPECT_EQ(status.find("Access-Control"), std::string::npos);

    HttpClient first(port());
    first.send(request(port(), "GET", "/events"));
    ASSERT_TRUE(first.readUntil("data: " + before + "\n\n"));
    EXPECT_THAT(first.received(), HasSubstr("Content-Type: text/event-stream"));

    const std::u16string text = u"Listening to the rain ♪, みどり & \"<b>\"";
    listener_.send(statusText(true, text));
    // Comes before the request for /status on purpose: once the event has arrived, the server is
    // known to have the new state, so the answer cannot still be the old one.
    EXPECT_TRUE(first.readUntil("data: " + stateLine(true, text) + "\n\n"));
    EXPECT_THAT(exchange(port(), request(port(), "GET", "/status")),
                ::testing::EndsWith(stateLine(true, text) + "\n"));

    // A second client hears the state at once, then both hear each message.
    HttpClient second(port());
    second.send(request(port(), "GET", "/events"));
    EXPECT_TRUE(second.readUntil("data: " + stateLine(true, text) + "\n\n"));
    listener_.send(statusText(false, u"みどり"));
    EXPECT_TRUE(first.readUntil("data: " + stateLine(false, u"みどり") + "\n\n"));
    EXPECT_TRUE(second.readUntil("data: " + stateLine(false, u"みどり") + "\n\n"));
}

TEST_F(ServedListener, PageIsServedWithItsOffText) {
    const std::string page = exchange(port(), request(port(), "GET", "/?style=a"));
    EXPECT_THAT(page, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(page, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_THAT(page, HasSubstr("Content-Security-Policy: default-src 'none'"));
    EXPECT_THAT(page, HasSubstr(R"j(<div id="text"><span>(away)</span></div>)j"));
    const std::string head = exchange(port(), request(port(), "HEAD", "/"));
    EXPECT_THAT(
        head, HasSubstr("Content-Length: " +
                        std::to_string(pageHtml(PageSettings{u"(away)", "", {}, {}}, "/").size())));
    EXPECT_THAT(head, ::testing::EndsWith("\r\n\r\n"));  // the header and nothing more
}

struct RefusalCase {
    const char* name;
    std::string bytes;  // "PORT" stands for the server's port
    const char* statusLine;
    // Whether the server must also end the connection after its answer.
    bool closes;
};

// Sends raw bytes and not requests made by the helper, because several of the cases are not valid
// HTTP at all.
class ServedRefusals : public ServedListener, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServedRefusals, AreAnsweredAndTheServerGoesOn) {
    const RefusalCase& c = GetParam();
    std::string bytes = c.bytes;
    // The cases are written before any server runs, so the port is put in here. The loop ends
    // because the digits it inserts never contain the word it looks for.
    for (std::size_t at; (at = bytes.find("PORT")) != std::string::npos;) {
        bytes.replace(at, 4, std::to_string(port()));
    }
    HttpClient client(port());
    client.send(bytes);
    ASSERT_TRUE(client.readUntil("\r\n\r\n")) << client.received();
    EXPECT_THAT(client.received(), ::testing::StartsWith(std::string(c.statusLine) + "\r\n"));
    EXPECT_EQ(client.received().find("Access-Control"), std::string::npos);
    if (c.closes) {
        // With an empty text the wait is for the server to close the connection.
        EXPECT_TRUE(client.readUntil(""));
    }
    // A new connection with a good request must be served as usual after the refusal.
    EXPECT_THAT(exchange(port(), request(port(), "GET", "/status")),
                ::testing::StartsWith("HTTP/1.1 200 OK"));
}

// The value alone is as long as the bound on the whole header, so the request is over it whatever
// else it holds.
const std::string LONG_FIELD = "X-Long: " + std::string(MAX_HEADER_BYTES, 'x') + "\r\n";

// What cannot be read as a request, or has a body, gets 400. The unknown path is the one case here
// that leaves the connection open, since nothing is wrong with the request as such.
INSTANTIATE_TEST_SUITE_P(
    Listen, ServedRefusals,
    ::testing::Values(
        RefusalCase{"ForeignHost", "GET /status HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n",
                    "HTTP/1.1 421 Misdirected Request", true},
        RefusalCase{"ForeignHostOnTheEvents",
                    "GET /events HTTP/1.1\r\nHost: rebound.example:PORT\r\n\r\n",
                    "HTTP/1.1 421 Misdirected Request", true},
        RefusalCase{"NoHost", "GET /status HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"NotHttp", "hello there\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"BadVersion", "GET / HTTP/9.9\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"Body",
                    "GET /status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 3\r\n\r\nabc",
                    "HTTP/1.1 400 Bad Request", true},
        RefusalCase{"HeaderTooLong",
                    "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + LONG_FIELD + "\r\n",
                    "HTTP/1.1 431 Request Header Fields Too Large", true},
        RefusalCase{"Post", "POST /status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 405 Method Not Allowed", true},
        RefusalCase{"NoSuchRoute", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n",
                    "HTTP/1.1 404 Not Found", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedListener, ClientsBeyondTheLimitAreRefusedTheNewestFirst) {
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (std::size_t i = 0; i < MAX_CLIENTS; ++i) {
        clients.push_back(std::make_unique<HttpClient>(port()));
        clients.back()->send(request(port(), "GET", "/events"));
        // Waits until each stream has begun before the next one connects, so that its place is
        // surely taken and the limit is reached exactly after the loop.
        ASSERT_TRUE(clients.back()->readUntil("data: ")) << "client " << i;
    }
    // A request of another site is refused as such, before it would take a place.
    HttpClient foreign(port());
    foreign.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                 "\r\nSec-Fetch-Site: cross-site\r\n\r\n");
    // Gets 403 and not 503 although the places are all taken, which shows that the origin is
    // judged before the limit.
    ASSERT_TRUE(foreign.readUntil(""));
    EXPECT_THAT(foreign.received(), ::testing::StartsWith("HTTP/1.1 403 Forbidden\r\n"));
    HttpClient refused(port());
    // Asks for /status and not for another stream: the limit holds for short requests too, and the
    // older clients keep their places.
    refused.send(request(port(), "GET", "/status"));
    ASSERT_TRUE(refused.readUntil(""));
    EXPECT_THAT(refused.received(), ::testing::StartsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    // One leaves: its place is free again.
    clients.pop_back();
    bool admitted = false;
    // Each try needs a new connection, since a refused one is closed. With 100 milliseconds
    // between them the pauses add up to about a minute.
    for (int attempt = 0; attempt < 600 && !admitted; ++attempt) {
        HttpClient next(port());
        next.send(request(port(), "GET", "/status"));
        next.readUntil("");
        admitted = next.received().starts_with("HTTP/1.1 200 OK");
        if (!admitted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(admitted);
}

// Connections that never send a whole request (a byte now and then) give
// their places up, the oldest first, to those that do.
TEST_F(ServedListener, SlowConnectionsNeverKeepASourceOut) {
    std::vector<std::unique_ptr<HttpClient>> slow;
    // Four times the number of unread connections that are kept, each stopping in the middle of
    // its Host header. The vector keeps them open, so they can disappear only if the server closes
    // them.
    for (std::size_t i = 0; i < 4 * MAX_UNREAD; ++i) {
        slow.push_back(std::make_unique<HttpClient>(port()));
        slow.back()->send("GET /events HTTP/1.1\r\nHo");
    }
    HttpClient source(port());
    source.send(request(port(), "GET", "/events"));
    // The limit of five seconds matters: the source must get in because slow ones are pushed out,
    // not because they have run into some longer timeout.
    EXPECT_TRUE(source.readUntil("data: ", std::chrono::seconds(5))) << source.received();
    // The first ones went first.
    EXPECT_TRUE(slow.front()->readUntil("", std::chrono::seconds(5)));
    // The oldest is dropped without an answer, since it never finished a request that could be
    // answered.
    EXPECT_EQ(slow.front()->received(), "");
}

TEST_F(ServedListener, AnswersAreForThisServersOwnPagesOnly) {
    const std::string page = exchange(port(), request(port(), "GET", "/"));
    EXPECT_THAT(page, HasSubstr("frame-ancestors 'none'"));
    EXPECT_THAT(page, HasSubstr("\r\nX-Frame-Options: DENY\r\n"));
    // Includes the endless stream and an unknown path, because the header has to be on errors as
    // well. The check reads to the end of the header alone, as the answer to /events has no end.
    for (const char* target : {"/", "/events", "/status", "/nothing"}) {
        HttpClient client(port());
        client.send(request(port(), "GET", target));
        ASSERT_TRUE(client.readUntil("\r\n\r\n")) << target;
        EXPECT_THAT(client.received(),
                    HasSubstr("\r\nCross-Origin-Resource-Policy: same-origin\r\n"))
            << target;
    }
    EXPECT_THAT(
        exchange(port(), "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                             "\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n"),
        ::testing::StartsWith("HTTP/1.1 400 "));
}

TEST_F(ServedListener, ClientThatReadsNothingIsDroppedAndNeverHoldsTheWindow) {
    HttpClient reader(port());
    reader.send(request(port(), "GET", "/events"));
    // Proves that the stream is open before the client falls silent; otherwise a failed connection
    // would look the same as a dropped one.
    ASSERT_TRUE(reader.readUntil("data: "));
    // It reads no more: each message's event (about 2 MiB) piles up until it is dropped.
    constexpr int MESSAGES = 16;
    // The text is 1,048,576 letters and stands twice in each event, as the shown text and as the
    // value, which gives the 2 MiB. Sixteen of them make about 32 MiB.
    const std::u16string text(std::size_t{1} << 20, u'a');
    std::size_t sent = 0;
    for (int i = 0; i < MESSAGES; ++i) {
        // The time limit is the point here: a server that waited for the silent client would hold
        // up the window, and with it the program that sends.
        EXPECT_TRUE(listener_.sendWithin(statusText(true, text), SEND_LIMIT)) << "message " << i;
        // Counts the states without the framing around them, so the sum is a little below what a
        // complete stream would hold and the comparison at the end stays valid.
        sent += stateLine(true, text).size();
    }
    listener_.send(statusText(true, u"after"));
    // The server goes on for everyone else.
    HttpClient other(port());
    other.send(request(port(), "GET", "/events"));
    // A new client starts with the last state, so it need not receive the large events first.
    EXPECT_TRUE(other.readUntil("data: " + stateLine(true, u"after") + "\n\n"));
    // What it has not read ends short of all the events: the server closed it.
    EXPECT_TRUE(reader.readUntil(""));
    EXPECT_LT(reader.received().size(), sent);
    EXPECT_THAT(listener_.err(), HasSubstr("a client of /events fell more than"));
}

TEST(ServedListenerStart, AddressInUseEndsItWithStatusOne) {
    ListenerThread first({"--class", "ListenPortA", "--serve", "127.0.0.1:0"}, u"ListenPortA");
    // Also protects the second start: with port 0 that listener would get a free port, start
    // properly and never return to the test.
    ASSERT_NE(first.port(), 0);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--class", "ListenPortB", "--serve", std::to_string(first.port())}, io),
              1);
    EXPECT_THAT(err.str(), HasSubstr("cannot serve on 127.0.0.1:" + std::to_string(first.port()) +
                                     ": the port " + std::to_string(first.port()) +
                                     " is in use by another program"));
    EXPECT_THAT(err.str(), HasSubstr("choose another with --serve"));
    // The failed start must not leave a window behind, since a sender would go on finding it.
    EXPECT_TRUE(windowsOfClass(u"ListenPortB").empty());
}

TEST(ServedListenerStart, PageCssThatCannotBeReadEndsItWithStatusOne) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    // Asks for any free port, so the style sheet is the one thing that can fail. Like a port in
    // use, it ends the listener with status 1.
    EXPECT_EQ(
        runListener(
            {"--class", "ListenCss", "--serve", "0", "--page-css", "no-such-folder/page.css"}, io),
        1);
    EXPECT_THAT(err.str(), HasSubstr("cannot read no-such-folder"));
}

TEST(ServedListenerStart, OtherComputersAreWarnedOf) {
    ListenerThread listener({"--class", "ListenWide", "--serve", "0.0.0.0:0"}, u"ListenWide");
    ASSERT_NE(listener.window(), nullptr);
    // Read while the listener runs: the warning must be there by the time its window is open, and
    // it does not keep the listener from starting.
    EXPECT_THAT(listener.err(), HasSubstr("warning: 0.0.0.0 is reached from other computers"));
}

// ---- the plug-in, through the host simulator's built-in demo ----

std::string simulatorRun(const std::vector<std::string>& arguments) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(tool::runTool(arguments, io), 0) << err.str();
    return out.str();
}

TEST(ListenerWithThePlugin, ShowsWhatTheSimulatorsWindowShows) {
    // The simulator's own window supplies the expected list, in a run made before the listeners
    // exist. Colour is turned off so that the output can be read back as plain text.
    const std::vector<Shown> expected = simulatorWindowShows(simulatorRun({"--color", "never"}));
    ASSERT_THAT(expected, SizeIs(6));
    // Fixed points that do not come from comparing one program with another: if both sides read
    // the demo wrongly in the same way, these lines would still notice.
    EXPECT_EQ(expected.front(), (Shown{true, "Emily"}));
    EXPECT_EQ(expected.back(), (Shown{false, "みどり"}));

    // Starts without arguments, so the class name waited for here is also the listener's default.
    ListenerThread first({}, u"MsnMsgrUIManager");
    // Both windows have the same class, so the first one is passed along to tell the new window
    // from it.
    ListenerThread second({}, u"MsnMsgrUIManager", {first.window()});
    ASSERT_NE(first.window(), nullptr);
    ASSERT_NE(second.window(), nullptr);
    // Run without the simulator's own window, so that the listeners are the ones to receive the
    // messages. Both must get the full list, which shows that the plug-in does not stop at the
    // first window it finds.
    simulatorRun({"--no-window"});
    first.close();
    second.close();
    EXPECT_THAT(listenerShows(first.out()), ElementsAreArray(expected));
    EXPECT_THAT(listenerShows(second.out()), ElementsAreArray(expected));
    // Compared as a whole, not in part: beyond the line it prints at the start, the listener may
    // have no complaint about any message from the plug-in.
    EXPECT_EQ(first.err(),
              "chatterwick-listen: listening as a window of class \"MsnMsgrUIManager\"\n");
}

}  // namespace
}  // namespace chatterwick::listen
