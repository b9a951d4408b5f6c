// Both programs' command lines, as their one frame reads them: options,
// --name=VALUE, options given twice and unknown ones, each line with its exit
// status and its message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "listener_thread.h"
#include "simulator_window.h"
#include "tools/listen/listener.h"
#include "tools/tool_main.h"

namespace chatterwick::listen {
namespace {

using ::testing::HasSubstr;
using testing::ListenerThread;
using ::testing::StartsWith;
using testing::windowsOfClass;

// Runs command lines through the entry functions of both programs and compares exit status, error
// text and output with a table. One parameterised test takes the rows. A line that should end by
// itself runs on the test's own thread with string streams for input, output and errors. A line
// that should leave the listener running goes to a ListenerThread instead, which is found by its
// window class and closed before its status and output are read. Which way a row goes follows from
// its expected results alone, so changing those can also change how the row is run.
enum class Program { host, listen };

// One row of the table. The expectations are prefixes, not whole texts, so a row stays valid when
// a usage text grows after its first line.
struct LineCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    Program program;
    // What follows the program's name on the line. The name itself is not passed, so an empty list
    // is a bare call, as in the row Nothing.
    std::vector<std::string> arguments;
    // Also helps choose how the row is run: a listener row with 0 here and an empty `out` is
    // expected to keep listening.
    int status;
    // The "chatterwick-host: " or "chatterwick-listen: " before it is added by the test and must
    // not be repeated in the row.
    std::string err;  // the start of its one message, after the program's name; empty when none
    // When empty it matches any output, since every text starts with the empty one; it does not
    // demand that nothing is printed.
    std::string out;  // the start of what it prints
};

// The common result of both ways to run a line, so that the test can compare it without knowing
// which was taken.
struct LineRun {
    int status;
    std::string out;
    std::string err;
};

// Calls the program's function directly and returns only when that does. A line that makes the
// listener wait for messages therefore belongs in runListening, or the test would hang here.
LineRun runInProcess(Program program, const std::vector<std::string>& arguments) {
    // Holds nothing, so a program that reads its input meets the end at once instead of waiting
    // for a keyboard.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Streams cannot be copied, so `io` refers to the three above; they must be declared before it
    // and live until the program has returned.
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    const int status =
        program == Program::host ? tool::runTool(arguments, io) : runListener(arguments, io);
    // The texts are copied out only now, after the run, when nothing more is written to the
    // streams.
    return {status, out.str(), err.str()};
}

// The class of the window that the listener opens for the arguments.
std::u16string windowClassOf(const std::vector<std::string>& arguments) {
    // The class looked for when the line names none, as in the row Nothing. It has to be the
    // listener's own default, or the window would not be found.
    std::string name = "MsnMsgrUIManager";
    // Goes through the whole line without stopping at a match, so the last class wins: `--class
    // ListenLineFirst --class ListenLineLast` gives ListenLineLast, which is what that row expects
    // of the listener too.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The second condition keeps a `--class` at the very end, with no value after it, from
        // reading past the arguments.
        if (arguments[i] == "--class" && i + 1 < arguments.size()) {
            name = arguments[i + 1];
        } else if (arguments[i].starts_with("--class=")) {
            // 8 is the length of `--class=`, so `--class=ListenLineEquals` leaves
            // ListenLineEquals.
            name = arguments[i].substr(8);
        }
    }
    // Widens char by char without decoding UTF-8, which is right for ASCII names only. A listening
    // row with another kind of class name would need a real conversion here.
    return {name.begin(), name.end()};
}

// A listener that understood its line listens until it is closed.
LineRun runListening(const std::vector<std::string>& arguments) {
    // Worked out from the same arguments that the listener gets, so that the test looks for the
    // window the listener should open.
    const std::u16string windowClass = windowClassOf(arguments);
    // The list of windows is made before the constructor runs, and so before this listener can
    // have opened its own; it shows which windows of the class were already there.
    ListenerThread listener(arguments, windowClass, windowsOfClass(windowClass));
    // This is where a refused line shows: no window, with the listener's error text printed as the
    // reason. It is an EXPECT because an ASSERT cannot be used in a function that returns a value,
    // so the closing below is still reached.
    EXPECT_NE(listener.window(), nullptr) << listener.err();
    // Has to come before the results are read: the listener would otherwise go on listening, with
    // no exit status yet.
    listener.close();
    // The error text is always returned empty, so for these rows the caller's check of `err` says
    // nothing; errors appear only in the message of the window check above.
    return {listener.status(), listener.out(), ""};
}

// Has no state of its own; it only ties the rows to the test, so no row can affect another through
// it.
class CommandLines : public ::testing::TestWithParam<LineCase> {};

// Runs one row and checks status, error text and output in turn. These are EXPECTs, so one run
// reports every mismatch of the row.
TEST_P(CommandLines, AreUnderstoodOrRefused) {
    const LineCase& c = GetParam();
    // True for Nothing, which expects status 0 and no particular output. False for ListenHelp,
    // which names its output, and for ServeAndPageCss, which expects status 1; both of those
    // return by themselves. A new listener row that ends with status 0 must therefore state the
    // start of its output, or it is taken for one that listens.
    const bool listens = c.program == Program::listen && c.status == 0 && c.out.empty();
    const LineRun run = listens ? runListening(c.arguments) : runInProcess(c.program, c.arguments);
    // Prints the error text on a mismatch, since that usually tells why a line was refused.
    EXPECT_EQ(run.status, c.status) << run.err;
    // The prefix expected before the message, different for the two programs.
    const char* program =
        c.program == Program::host ? "chatterwick-host: " : "chatterwick-listen: ";
    // An empty expectation is strict here, unlike that of the output: the program must have
    // written no error at all.
    if (c.err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_THAT(run.err, StartsWith(program + c.err));
        // The first line break must be the last character, which makes the message exactly one
        // line, and a finished one. With no text at all both sides would be npos and agree, but
        // the check above has then failed already.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Checked for refused lines as well, but their `out` is empty in the table and so lets any
    // output pass.
    EXPECT_THAT(run.out, StartsWith(c.out));
}

// Short names that keep the rows of the table readable.
constexpr Program HOST = Program::host;
constexpr Program LISTEN = Program::listen;
// 256 characters, one more than the 255 that the message in the row LongClass allows.
const std::string LONG_CLASS(256, 'c');

// The rows run from the host's accepted and refused lines to the listener's. Status 2 marks a line
// that is refused; status 1, in ServeAndPageCss, a well-formed line whose file cannot be read.
// Order matters in some rows: `--help` before `check` shows the help of check, while `--version`
// is known before `check` but not after it. Listening rows other than Nothing name a window class
// of their own, which keeps their windows apart.
INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLines,
    ::testing::Values(
        LineCase{"HostHelp", HOST, {"--help"}, 0, "", "Usage: chatterwick-host [OPTIONS]"},
        LineCase{"HostShortHelp", HOST, {"-h"}, 0, "", "Usage: chatterwick-host [OPTIONS]"},
        LineCase{"CheckHelp", HOST, {"check", "--help"}, 0, "", "Usage: chatterwick-host check"},
        LineCase{
            "HelpBeforeCheck", HOST, {"--help", "check"}, 0, "", "Usage: chatterwick-host check"},
        LineCase{"HostVersion", HOST, {"--version"}, 0, "", "chatterwick-host "},
        LineCase{
            "VersionBeforeCheck", HOST, {"--version", "check", "x"}, 0, "", "chatterwick-host "},
        LineCase{"Demo", HOST, {"--demo"}, 0, "", "#"},
        LineCase{"CheckList", HOST, {"check", "--list"}, 0, "", "exports "},
        LineCase{"CheckValueAfterEquals",
                 HOST,
                 {"check", "--level=strict", "--list"},
                 0,
                 "",
                 "exports "},
        LineCase{
            "HostLastOfTwoCounts", HOST, {"--plugin", "a", "--plugin", "b", "--demo"}, 0, "", "#"},
        LineCase{"CheckLastOfTwoCounts",
                 HOST,
                 {"check", "--level", "odd", "--level", "basic", "--list"},
                 0,
                 "",
                 "exports "},
        LineCase{"HostUnknownOption",
                 HOST,
                 {"--verbose"},
                 2,
                 "unknown option --verbose (see --help)",
                 ""},
        LineCase{"HostUnknownOptionWithAValue",
                 HOST,
                 {"--bogus=3"},
                 2,
                 "unknown option --bogus (see --help)",
                 ""},
        LineCase{"CheckUnknownOption",
                 HOST,
                 {"check", "--bogus", "x"},
                 2,
                 "unknown option --bogus (see --help)",
                 ""},
        LineCase{"UnknownOptionBeforeCheck",
                 HOST,
                 {"--bogus", "check", "x"},
                 2,
                 "unknown option --bogus (see --help)",
                 ""},
        LineCase{"CheckHasNoVersion",
                 HOST,
                 {"check", "--version"},
                 2,
                 "unknown option --version (see --help)",
                 ""},
        LineCase{"HostMissingValue", HOST, {"--plugin"}, 2, "--plugin needs a value", ""},
        LineCase{"CheckMissingValue", HOST, {"check", "--level"}, 2, "--level needs a value", ""},
        LineCase{"HostFlagWithAValue", HOST, {"--json=yes"}, 2, "--json takes no value", ""},
        LineCase{
            "CheckFlagWithAValue", HOST, {"check", "--list=1"}, 2, "--list takes no value", ""},
        LineCase{"HostEmptyValue", HOST, {"--plugin="}, 2, "--plugin needs a path", ""},
        LineCase{"BadColour", HOST, {"--color=pink"}, 2, "--color takes auto, always or never", ""},
        LineCase{"EmptyWindow",
                 HOST,
                 {"--window", ""},
                 2,
                 "--window needs a class name of 1 to 255 characters",
                 ""},
        LineCase{"WindowAndNoWindow",
                 HOST,
                 {"--window", "A", "--no-window"},
                 2,
                 "--window excludes --no-window",
                 ""},
        LineCase{"TwoSessions", HOST, {"a", "b"}, 2, "only one session may be given", ""},
        LineCase{"TwoPlugins", HOST, {"check", "a", "b"}, 2, "only one plug-in may be given", ""},
        LineCase{"SimulatorOptionBeforeCheck",
                 HOST,
                 {"--no-unload", "check", "x"},
                 2,
                 "--no-unload before check is the simulator's, not check's (see check --help)",
                 ""},
        LineCase{"SessionBeforeCheck",
                 HOST,
                 {"a", "check", "x"},
                 2,
                 "a session before check is the simulator's, not check's (see check --help)",
                 ""},
        LineCase{"NoPlugin",
                 HOST,
                 {"check"},
                 2,
                 "check needs the plug-in library to judge (see check --help)",
                 ""},
        LineCase{"BadLevel",
                 HOST,
                 {"check", "--level", "odd", "x"},
                 2,
                 "--level takes basic, standard or strict",
                 ""},
        LineCase{
            "BadSeed", HOST, {"check", "--seed", "-1", "x"}, 2, "--seed needs a whole number", ""},
        LineCase{"BadTimeout",
                 HOST,
                 {"check", "--timeout-ms", "0", "x"},
                 2,
                 "--timeout-ms needs a whole number of 1 to 3600000",
                 ""},
        LineCase{"ListenHelp", LISTEN, {"--help"}, 0, "", "Usage: chatterwick-listen [OPTIONS]"},
        LineCase{"ListenShortHelp", LISTEN, {"-h"}, 0, "", "Usage: chatterwick-listen [OPTIONS]"},
        LineCase{"ListenVersion", LISTEN, {"--version"}, 0, "", "chatterwick-listen "},
        LineCase{"Nothing", LISTEN, {}, 0, "", ""},
        LineCase{"Everything",
                 LISTEN,
                 {"--class", "ListenLineAll", "--format", "{0}", "--json", "--off-text", "(away)",
                  "--encoding", "utf-16", "--count", "3"},
                 0,
                 "",
                 ""},
        LineCase{"ValuesAfterEquals",
                 LISTEN,
                 {"--class=ListenLineEquals", "--count=2", "--format={0} ♪"},
                 0,
                 "",
                 ""},
        LineCase{"EmptyValueAfterEquals",
                 LISTEN,
                 {"--class", "ListenLineEmpty", "--off-text="},
                 0,
                 "",
                 ""},
        LineCase{"ListenLastOfTwoCounts",
                 LISTEN,
                 {"--class", "ListenLineFirst", "--class", "ListenLineLast"},
                 0,
                 "",
                 ""},
        LineCase{"ServeAndPageCss",
                 LISTEN,
                 {"--serve", "127.0.0.1:0", "--page-css", "no-such-page.css"},
                 1,
                 "cannot read no-such-page.css",
                 ""},
        LineCase{"ListenUnknownOption",
                 LISTEN,
                 {"--colour"},
                 2,
                 "unknown option --colour (see --help)",
                 ""},
        LineCase{"ListenUnknownOptionWithAValue",
                 LISTEN,
                 {"--colour=red"},
                 2,
                 "unknown option --colour (see --help)",
                 ""},
        LineCase{"StrayArgument",
                 LISTEN,
                 {"now.txt"},
                 2,
                 "unexpected argument now.txt (see --help)",
                 ""},
        LineCase{"ListenMissingValue", LISTEN, {"--file"}, 2, "--file needs a value", ""},
        LineCase{"ListenFlagWithAValue", LISTEN, {"--json=yes"}, 2, "--json takes no value", ""},
        LineCase{"HelpWithAValue", LISTEN, {"--help=1"}, 2, "--help takes no value", ""},
        LineCase{"EmptyClass",
                 LISTEN,
                 {"--class", ""},
                 2,
                 "--class needs a class name of 1 to 255 characters",
                 ""},
        LineCase{"EmptyClassAfterEquals",
                 LISTEN,
                 {"--class="},
                 2,
                 "--class needs a class name of 1 to 255 characters",
                 ""},
        LineCase{"LongClass",
                 LISTEN,
                 {"--class", LONG_CLASS},
                 2,
                 "--class needs a class name of 1 to 255 characters",
                 ""},
        LineCase{"OtherEncoding",
                 LISTEN,
                 {"--encoding", "shift_jis"},
                 2,
                 "--encoding takes utf-8 or utf-16",
                 ""},
        LineCase{"ZeroCount",
                 LISTEN,
                 {"--count", "0"},
                 2,
                 "--count needs a whole number of at least 1",
                 ""},
        LineCase{"NegativeCount",
                 LISTEN,
                 {"--count", "-1"},
                 2,
                 "--count needs a whole number of at least 1",
                 ""},
        LineCase{"CountWithText",
                 LISTEN,
                 {"--count", "3x"},
                 2,
                 "--count needs a whole number of at least 1",
                 ""},
        LineCase{"NotUtf8", LISTEN, {"--format", "\xff"}, 2, "--format needs UTF-8 text", ""},
        LineCase{
            "ServeWithoutPort",
            LISTEN,
            {"--serve", "127.0.0.1"},
            2,
            "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 to 65535",
            ""},
        LineCase{
            "ServePortTooLarge",
            LISTEN,
            {"--serve", "65536"},
            2,
            "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 to 65535",
            ""},
        LineCase{
            "ServeOnAName",
            LISTEN,
            {"--serve", "example.com:80"},
            2,
            "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 to 65535",
            ""},
        LineCase{
            "ServeOnIpv6WithoutBrackets",
            LISTEN,
            {"--serve", "::1:80"},
            2,
            "--serve needs [ADDRESS:]PORT: an IP address or localhost, and a port of 0 to 65535",
            ""},
        LineCase{"EmptyPageCss",
                 LISTEN,
                 {"--serve", "0", "--page-css", ""},
                 2,
                 "--page-css needs a path",
                 ""},
        LineCase{"PageCssWithoutServe",
                 LISTEN,
                 {"--page-css", "page.css"},
                 2,
                 "--page-css styles the page of --serve, which is not given",
                 ""},
        LineCase{"PageLookWithoutServe",
                 LISTEN,
                 {"--page-fit", "shrink"},
                 2,
                 "--page-* set the look of the page of --serve, which is not given",
                 ""},
        LineCase{"PageSizeNotANumber",
                 LISTEN,
                 {"--serve", "0", "--page-size", "big"},
                 2,
                 "--page-size needs a size in pixels from 1 to 1000",
                 ""},
        LineCase{"PageColorThatIsCss",
                 LISTEN,
                 {"--serve", "0", "--page-color", "red;}body{x:y"},
                 2,
                 "--page-color needs a colour: #RGB, #RRGGBB, #RRGGBBAA (the # may be left out) "
                 "or a name",
                 ""},
        LineCase{"PageFitUnknown",
                 LISTEN,
                 {"--serve", "0", "--page-fit", "squeeze"},
                 2,
                 "--page-fit needs wrap, ellipsis, shrink or scroll",
                 ""},
        LineCase{"PageAlignUnknown",
                 LISTEN,
                 {"--serve", "0", "--page-align", "middle"},
                 2,
                 "--page-align needs left, center or right",
                 ""},
        LineCase{"PageOutlineTooWide",
                 LISTEN,
                 {"--serve", "0", "--page-outline", "51"},
                 2,
                 "--page-outline needs a width in pixels from 0 to 50",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::listen
