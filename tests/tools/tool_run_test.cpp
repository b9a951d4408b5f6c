// chatterwick-host from end to end: the demo against the built plug-in,
// compared line by line with its golden JSON (golden_test.cpp replays the
// same case and the others); the program itself as a separate process; and
// every way a run can fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "program_run.h"
#include "tools/common/json_text.h"
#include "tools/tool_main.h"

namespace chatterwick::tool {
namespace {

using hostkit::executableDirectory;
using hostkit::pathText;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

// A run in this process: what a separate one gives, and standard error too.
struct ToolRun : ProgramRun {
    // Kept apart from the output, so that a test can compare the JSON lines exactly while prompts
    // and messages go here. Status and output come from the base, which lets both kinds of run be
    // judged by the same matchers.
    std::string err;
};

// The program in this process, its session (if any) on standard input,
// which may stand for a terminal.
ToolRun runInProcess(const std::vector<std::string>& arguments, const std::string& input = "",
                     bool inputIsTerminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    // The streams cannot be copied, so the tool writes straight into these locals; they have to
    // live until their text is taken below. The folder is that of the running test program, beside
    // which the plug-in is built.
    const ToolIo io{in, out, err, inputIsTerminal, false, executableDirectory()};
    ToolRun run;
    run.status = runTool(arguments, io);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// ---- the demo's JSON lines, from its golden file (tests/golden/host-demo) ----

std::vector<std::string> expectedDemo() {
    std::ifstream in(std::filesystem::path(GOLDEN_CASES) / "host-demo" / "json");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A status message; `items` as JSON text, the items text as it is in the message.
std::string messageLine(bool on, const std::string& itemsText, const std::string& items,
                        int cbData) {
    // The switch appears twice in the line: as 1 or 0 inside the text that is sent, and as true or
    // false among the parsed fields.
    const std::string flag = on ? "1" : "0";
    // Four backslashes in this source are two in the JSON, which stand for one in the message: the
    // separator is a backslash and the digit 0, not a zero byte. The fixed pieces are 11 + 5 + 1 +
    // 3 characters and six separators of two, which makes the 32 units used for cbData.
    return "{\"step\":\"message\",\"window_class\":\"MsnMsgrUIManager\",\"dwData\":1351,"
           "\"cbData\":" +
           std::to_string(cbData) + ",\"text\":\"Chatterwick\\\\0Music\\\\0" + flag +
           "\\\\0{0}\\\\0" + itemsText +
           "\\\\0\\\\0\",\"fields\":{\"plugin\":\"Chatterwick\",\"category\":\"Music\",\"on\":" +
           (on ? "true" : "false") + ",\"format\":\"{0}\",\"items\":" + items + "}}";
}

TEST(Demo, PlaysOneLifeOfThePluginBuiltBeside) {
    // Without a session argument the tool plays its built-in demo.
    const ToolRun run = runInProcess({"--json"});
    EXPECT_EQ(run.status, 0);
    // Nothing may be said on standard error in a good run, so even a warning that leaves the
    // status at 0 fails the test.
    EXPECT_THAT(run.err, IsEmpty());
    EXPECT_THAT(run.outLines(), ElementsAreArray(expectedDemo()));
}

TEST(Demo, SameFromTheProgramInItsOwnProcess) {
    // The program finds the plug-in beside itself, as the demo command runs it.
    const ProgramRun run = runToolProgram({"--json"});
    EXPECT_EQ(run.status, 0);
    // The same expected lines as for the run inside the test: a difference can only come from
    // being a process of its own, such as how the plug-in is found or how output bytes are
    // written.
    EXPECT_THAT(run.outLines(), ElementsAreArray(expectedDemo()));
}

TEST(Demo, CanBePrintedAndPlayedBack) {
    // The printed text has to keep its comments and blank lines, since the played copy must report
    // the same line numbers as the built-in demo.
    const ToolRun printed = runInProcess({"--demo"});
    // Without the printed session the second run would have nothing meaningful to play, so the
    // test stops here.
    ASSERT_EQ(printed.status, 0);
    const ToolRun played = runInProcess({"--json", "-"}, printed.out);
    EXPECT_EQ(played.status, 0);
    EXPECT_THAT(played.outLines(), ElementsAreArray(expectedDemo()));
}

TEST(Sessions, WithoutUnloadTheDetachPathSwitchesTheStatusOff) {
    // The request names neither a method nor a charset and the load no directory, so the defaults
    // are used too. With --no-unload, the status has to be switched off when the library is
    // detached.
    const ToolRun run = runInProcess({"--json", "--no-unload", "-"},
                                     "load\n"
                                     "request\nID: OnGhostBoot\nReference0: 1\nReference1: Ann\n"
                                     "Reference2: s\nReference3: a\nReference4: x\nend\n");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.outLines();
    // Open, load, request, its message, detach, its message, close. The count is asserted first
    // because the lines are then read by index.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[1], R"({"step":"load","line":1,"directory":null,"result":1})");
    EXPECT_EQ(lines[3], messageLine(true, "Ann", R"(["Ann"])", 2 * (32 + 3 + 1)));
    EXPECT_EQ(lines[4], R"({"step":"detach","line":null})");
    // Only the switch differs from the message two lines earlier: the item is still Ann and the
    // size still 2 * (32 + 3 + 1) = 72.
    EXPECT_EQ(lines[5], messageLine(false, "Ann", R"(["Ann"])", 2 * (32 + 3 + 1)));
}

// The window classes that received the run's messages, in order.
std::vector<std::string> receiversOf(const ToolRun& run) {
    const std::string marker = "{\"step\":\"message\",\"window_class\":\"";
    std::vector<std::string> receivers;
    for (const std::string& line : run.outLines()) {
        if (line.starts_with(marker)) {
            // Takes what lies between the end of the marker and the next quote. This relies on
            // class names without quotes, which holds for the names used in these tests.
            receivers.push_back(
                line.substr(marker.size(), line.find('"', marker.size()) - marker.size()));
        }
    }
    return receivers;
}

TEST(Sessions, WindowsOfOtherClassesAndNone) {
    // A ghost exit is sent although no ghost was booted: it still publishes a status, which makes
    // it a short way to cause one message per matching window.
    const std::string session =
        "load\nrequest\nID: OnGhostExit\nend\nopen MsnMsgrUIManager\n"
        "request\nID: OnGhostExit\nend\nunload\n";
    // The first exit reaches the second window only (class names match by
    // their beginning); later ones the window the session opened too. Windows
    // enumerates windows in z-order, so the order within a step is not fixed.
    const ToolRun run =
        runInProcess({"--json", "--window", "Other", "--window=MsnMsgrUIManagerTwo", "-"}, session);
    EXPECT_EQ(run.status, 0);
    // One message from the first exit, two from the second and two from the unload: three for the
    // window given on the command line and two for the one opened by the session. The window of
    // class Other gets none.
    EXPECT_THAT(
        receiversOf(run),
        UnorderedElementsAreArray({"MsnMsgrUIManagerTwo", "MsnMsgrUIManagerTwo", "MsnMsgrUIManager",
                                   "MsnMsgrUIManagerTwo", "MsnMsgrUIManager"}));
    // At the first exit only one window matched, so this place in the order is fixed even though
    // the later ones are not.
    EXPECT_THAT(receiversOf(run).front(), "MsnMsgrUIManagerTwo");

    const ToolRun none = runInProcess({"--json", "--no-window", "-"}, session);
    EXPECT_EQ(none.status, 0);
    EXPECT_THAT(receiversOf(none), ElementsAreArray({"MsnMsgrUIManager", "MsnMsgrUIManager"}));
}

TEST(Sessions, TypedAtAPromptStepByStep) {
    // The last argument makes the input count as a terminal. The same unknown command from input
    // that is no terminal ends the run with status 2, as the SessionSyntax case shows.
    const ToolRun run =
        runInProcess({"--json", "-"}, "load\nbogus\nrequest\nID: version\nend\nunload\n", true);
    EXPECT_EQ(run.status, 0) << "a typing mistake is reported and the session goes on";
    EXPECT_THAT(run.err, HasSubstr("chatterwick-host> "));
    EXPECT_THAT(run.err, HasSubstr("...> ")) << "inside a request";
    EXPECT_THAT(run.err, HasSubstr("line 2: unknown command \"bogus\""));
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 6u) << run.out;  // open, load, request, unload, its message, close
    // The mistyped line still counts: load is 1, bogus 2, request 3, and the unload after the end
    // line is 6.
    EXPECT_THAT(lines[2], HasSubstr("\"line\":3,"));
    EXPECT_THAT(lines[2], HasSubstr(R"(["Value","Chatterwick/1.0"])"));
    EXPECT_EQ(lines[3], R"({"step":"unload","line":6,"result":1})");
    // No ghost was ever reported, so the list is empty, not a list of one empty text, and the size
    // is 2 * (32 + 0 + 1) = 66.
    EXPECT_EQ(lines[4], messageLine(false, "", "[]", 2 * (32 + 1)));
}

TEST(Sessions, AtAPromptHelpQuitAndAMistypedLineInsideARequest) {
    const ToolRun run = runInProcess(
        {"--json", "-"},
        "load\nrequest\nID: version\nCharset: \\q\nCharset: UTF-8\nend\nhelp\nquit\nunload\n",
        true);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("line 4: ")) << "the mistyped line is reported";
    EXPECT_THAT(run.err, HasSubstr("(type the line again)"));
    EXPECT_THAT(run.err, HasSubstr("quit (or end the input")) << "help lists the commands";
    const std::vector<std::string> lines = run.outLines();
    // open, load, request, the unload at the end and its message, close
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_THAT(lines[2], HasSubstr("\"line\":2,")) << "the request kept the lines before";
    EXPECT_THAT(lines[2], HasSubstr("\"charset\":\"UTF-8\""));
    EXPECT_THAT(lines[2], HasSubstr(R"(["Value","Chatterwick/1.0"])"));
    // The plug-in is still loaded when the input ends, so the tool unloads it by itself and the
    // step has no line. Had the typed command been read, the line would be 9.
    EXPECT_EQ(lines[3], R"({"step":"unload","line":null,"result":1})") << "quit ends the input";
}

TEST(Sessions, ReadableReportShowsTheMessengerView) {
    const ToolRun run = runInProcess({});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Chatterwick / Music / on  \"Emily, \xe3\x81\xbf"));
    // The byte 0x01 between the two numbers is shown as the four characters \x01, so the report
    // stays printable.
    EXPECT_THAT(run.out, HasSubstr("  > Reference0: 1001\\x011002"));
    EXPECT_THAT(run.out, HasSubstr("  < PLUGIN/2.0 200 OK"));
    EXPECT_THAT(run.out, HasSubstr("# The host asks for the plug-in's version.\nrequest"))
        << "a comment above a step tells what it does";
    EXPECT_THAT(run.out, Not(HasSubstr("\x1b["))) << "no colour off a terminal";
    // The streams here are no terminal, so this output can only be coloured because the option
    // overrides that.
    EXPECT_THAT(runInProcess({"--color", "always"}).out, HasSubstr("\x1b["));
}

struct FailureCase {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    std::vector<std::string> arguments;
    std::string session;
    // In these cases 1 means that the run failed at the plug-in, and 2 that the arguments or the
    // session could not be accepted.
    int expectedStatus;
    std::string expectedError;
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreReportedWithAnExitStatus) {
    const FailureCase& c = GetParam();
    const ToolRun run = runInProcess(c.arguments, c.session);
    EXPECT_EQ(run.status, c.expectedStatus);
    // Only a part is sought, since the full message can hold paths or system wording that differ
    // between machines.
    EXPECT_THAT(run.err, HasSubstr(c.expectedError));
}

INSTANTIATE_TEST_SUITE_P(
    Run, Failures,
    ::testing::Values(
        // A name without a folder is looked up in the current folder.
        FailureCase{"MissingPlugin",
                    {"--plugin", "no-such-plugin.library"},
                    "",
                    1,
                    "cannot load the plug-in " +
                        pathText(std::filesystem::path(".") / "no-such-plugin.library")},
        FailureCase{"MissingExport",
                    {"--plugin", builtLibrary(FAKE_PLUGIN_WITHOUT_UNLOAD), "-"},
                    "load\n",
                    1,
                    "lacks the export(s) unload"},
        FailureCase{"NullResponseBlock",
                    {"--plugin", builtLibrary(FAKE_PLUGIN), "-"},
                    "load\nrequest\nID: null-block\nend\nrequest\nID: never sent\nend\n",
                    1,
                    "<stdin>:2: the plug-in returned a null response block"},
        FailureCase{"SessionSyntax", {"-"}, "load\nbogus\n", 2, "<stdin>:2: unknown command"},
        FailureCase{"SessionFileMissing",
                    {"no-such-session.txt"},
                    "",
                    2,
                    "cannot read the session no-such-session.txt: No such file or directory"},
        FailureCase{
            "SessionIsAFolder", {pathText(executableDirectory())}, "", 2, ": it is a folder"},
        FailureCase{"WindowAndNoWindow", {"--window", "A", "--no-window"}, "", 2, "excludes"},
        FailureCase{"TextThatDoesNotEncode",
                    {"-"},
                    "request\nID: \xf0\x9f\x98\x80\nend\n",
                    2,
                    "<stdin>:2: this text cannot be written in Shift_JIS"},
        FailureCase{"UnknownOption", {"--verbose"}, "", 2, "unknown option --verbose"},
        FailureCase{"OptionWithoutValue", {"--plugin"}, "", 2, "--plugin needs a value"},
        FailureCase{"BadColour", {"--color=pink"}, "", 2, "auto, always or never"},
        FailureCase{"TwoSessions", {"a", "b"}, "", 2, "only one session"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Failures, NullBlockStopsTheSessionAfterShowingTheStep) {
    const ToolRun run = runInProcess({"--json", "--plugin", builtLibrary(FAKE_PLUGIN), "-"},
                                     "load\nrequest\nID: null-block\nend\nrequest\nID: x\nend\n");
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 5u) << run.out;  // open, load, the request, unload, close
    EXPECT_THAT(
        lines[2],
        HasSubstr("\"status\":null,\"reason\":null,\"headers\":[],\"why\":null,\"raw\":null}"));
    EXPECT_EQ(lines[3], R"({"step":"unload","line":null,"result":1})");
}

// A plug-in that reopens its standard output and error at load: the
// simulator's report goes on, on descriptors of its own.
TEST(Sessions, TheReportSurvivesAPluginThatReopensItsOutput) {
    const std::filesystem::path session = executableDirectory() / "reopens.session";
    std::ofstream(session) << "load\nrequest\nID: version\nend\nunload\n";
    const ProgramRun run = runToolProgram(
        {"--json", "--plugin",
         builtLibrary(std::string("habit_plugin_reopens_output") + BROKEN_PLUGIN_SUFFIX),
         pathText(session)});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(R"({"step":"unload","line":5,)")) << run.out;
}

// A plug-in that crashes in a request ends the session there, with the step
// and the cause, as a failing step does: no debugger, no dump, status 1.
TEST(Failures, ACrashOfThePluginEndsTheSessionWithItsStep) {
    const std::filesystem::path session = executableDirectory() / "crash.session";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(session) << "load\nrequest\nID: version\nend\nunload\n";
    // Runs as a separate process, because a crash inside the test program would end the tests
    // along with the plug-in.
    const ProgramRun run =
        runToolProgram({"--json", "--plugin",
                        builtLibrary(std::string("broken_plugin_crash") + BROKEN_PLUGIN_SUFFIX),
                        pathText(session)},
                       true);
    EXPECT_EQ(run.status, 1) << run.out;
#ifdef _WIN32
    const char* const cause = "exception 0xc0000005, access violation";
#else
    const char* const cause = "signal 11, Segmentation fault";
#endif
    EXPECT_THAT(run.out, HasSubstr("crash.session:2: request: the plug-in crashed (" +
                                   std::string(cause) + "); the session ends here\n"))
        << run.out;
    // Shows that the output of finished steps was not lost in a buffer when the plug-in crashed.
    EXPECT_THAT(run.out, HasSubstr(R"({"step":"load","line":1,)"))
        << "the steps before it are shown";
    EXPECT_THAT(run.out, Not(HasSubstr("Unhandled"))) << run.out;
    // The checks above are EXPECTs, which go on after a failure, so the file is removed in that
    // case too.
    std::filesystem::remove(session);
}

TEST(Failures, SyntaxErrorInAFileRunsNothing) {
    const std::filesystem::path session = executableDirectory() / "unended.session";
    std::ofstream(session) << "load\nunload\nrequest\n";
    const ToolRun run = runInProcess({"--json", pathText(session)});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_THAT(run.err, HasSubstr("unended.session:3: this request has no end line"));
    std::filesystem::remove(session);
}

TEST(Failures, SyntaxErrorFromAPipeEndsTheSessionThere) {
    const ToolRun run = runInProcess({"--json", "-"}, "load\nbogus\nunload\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("<stdin>:2: unknown command \"bogus\""));
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 5u)
        << run.out;  // open, load, the unload at the end, its message, close
    EXPECT_THAT(lines[1], HasSubstr(R"({"step":"load","line":1,)")) << "played before the mistake";
    EXPECT_EQ(lines[2], R"({"step":"unload","line":null,"result":1})");
}

// Input that gives one line at a time, and notes what the program had
// written when it asked for each further line.
class LineByLine : public std::streambuf {
  public:
    LineByLine(std::vector<std::string> lines, const std::ostringstream& out)
        : lines_(std::move(lines)), out_(out) {}

    std::vector<std::string> seenBeforeLine;  // the output when line i + 1 was asked for

  protected:
    int_type underflow() override {
        if (next_ == lines_.size()) {
            return traits_type::eof();
        }
        seenBeforeLine.push_back(out_.str());
        std::string& line = lines_[next_++];
        setg(line.data(), line.data(), line.data() + line.size());
        return traits_type::to_int_type(line.front());
    }

  private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    const std::ostringstream& out_;
};

TEST(Sessions, FromAPipeEachStepPlaysAsSoonAsItIsComplete) {
    std::ostringstream out;
    std::ostringstream err;
    LineByLine input(
        {"load\n", "request\n", "ID: version\n", "end\n", "expect status 200\n", "unload\n"}, out);
    std::istream in(&input);
    const ToolIo io{in, out, err, false, false, executableDirectory()};
    EXPECT_EQ(runTool({"--json", "-"}, io), 0) << err.str();
    ASSERT_EQ(input.seenBeforeLine.size(), 6u);
    EXPECT_THAT(input.seenBeforeLine[1], HasSubstr(R"("step":"load")"))
        << "the load played before the next line came";
    EXPECT_THAT(input.seenBeforeLine[3], Not(HasSubstr(R"("step":"request")")))
        << "a request waits for its end line";
    EXPECT_THAT(input.seenBeforeLine[4], HasSubstr(R"("step":"request")"));
    EXPECT_THAT(input.seenBeforeLine[5], HasSubstr(R"("step":"expect")"));
}

// A plug-in, a session and their folder named in Japanese with blanks: the
// program reads its command line whole (on Windows the wide one) and hands
// every path to the system in UTF-16, as a user's script gives it.
class JapanesePaths : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(plugin_.parent_path());
        std::filesystem::copy_file(builtLibrary(CHATTERWICK_PLUGIN), plugin_);
        std::ofstream(session_) << "load\nrequest\nID: version\nend\nunload\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    const std::filesystem::path folder_ =
        executableDirectory() / hostkit::pathFromText("ホスト テスト");
    const std::filesystem::path plugin_ = folder_ / hostkit::pathFromText("プラグイン") /
                                          hostkit::pathFromText("x" BROKEN_PLUGIN_SUFFIX);
    const std::filesystem::path session_ = folder_ / hostkit::pathFromText("セッション 1.session");
};

// The validator copies the plug-in's folder, opens it from the copy and passes it.
TEST_F(JapanesePaths, TheValidatorOpensThePlugin) {
    const ProgramRun run = runToolProgram({"check", pathText(plugin_)}, true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Safe to install: yes.\n"));
    EXPECT_THAT(run.out, HasSubstr(" passed, 0 failed, "));
    EXPECT_THAT(run.out, Not(HasSubstr("only the library was copied")))
        << "its own folder is small";
}

TEST_F(JapanesePaths, TheSimulatorPlaysTheSessionWithThePlugin) {
    const ProgramRun run =
        runToolProgram({"--plugin", pathText(plugin_), pathText(session_)}, true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("plug-in " + pathText(plugin_) + "\n"));
    EXPECT_THAT(run.out, HasSubstr("< Value:Chatterwick/1.0"));
}

TEST_F(JapanesePaths, AMissingOneIsNamedWhole) {
    const std::string missing = pathText(folder_ / hostkit::pathFromText("無い.dll"));
    const ProgramRun run = runToolProgram({"check", "--include", "exports", missing}, true);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.out, HasSubstr("cannot check " + missing + ": there is no such file"));
}

TEST(Help, VersionIsTheProjects) {
    const ToolRun run = runInProcess({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("chatterwick-host ") + CHATTERWICK_VERSION + "\n");
}

TEST(Help, DocumentsEveryOption) {
    const ToolRun run = runInProcess({"--help"});
    EXPECT_EQ(run.status, 0);
    // Covers the words of the session language and the keys that end the input as well as the
    // options. A new option has to be added to this list by hand for the test to guard it.
    for (const char* option :
         {"--plugin PATH", "--window CLASS", "--no-window", "--no-unload", "--json", "--color WHEN",
          "--demo", "--version", "-h, --help", "SESSION", "help", "quit", "Ctrl-D", "Ctrl-Z",
          "\\xHH", "\\uHHHH", "Exit status"}) {
        EXPECT_THAT(run.out, HasSubstr(option));
    }
}

}  // namespace
}  // namespace chatterwick::tool
