// The validator's runner against plug-ins that go for it: they neither fool
// it nor hold it, nor reach past their child; a file that cannot be the
// plug-in fails once and the rest are skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "validator_run.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Plug-ins that hold or flood the child: the check ends at its deadline,
// give or take the starting and ending of processes.
TEST(Runner, NothingOutlastsTheDeadline) {
    for (const char* fault : {"closes_and_sleeps", "flood"}) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = runVerbose(
            {"check", "--include", "request-blocks", "--timeout-ms", "2000", hostilePlugin(fault)});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.status, 1) << fault;
        EXPECT_LT(took, std::chrono::seconds(30)) << fault;
        EXPECT_LT(run.out.size(), 4096u) << fault << ": the flood is not kept";
    }
}

TEST(Runner, APluginsOwnOutputIsNoVerdict) {
    // A trace without an end of line fails nothing.
    const ProgramRun traced = runVerbose({"check", hostilePlugin("debug_trace")});
    EXPECT_EQ(traced.status, 0) << traced.out;
    EXPECT_THAT(traced.out, HasSubstr(" passed, 0 failed, ")) << traced.out;
    // A forged verdict passes nothing, and one failure stands for the rest.
    const ProgramRun forged = runVerbose({"check", hostilePlugin("forged_verdict")});
    EXPECT_EQ(forged.status, 1);
    const std::vector<std::string> lines = checkLines(forged);
    ASSERT_GE(lines.size(), 3u) << forged.out;
    EXPECT_THAT(lines.front(), StartsWith("exports: fail: "));
    EXPECT_THAT(lines.back(), StartsWith("0 passed, 1 failed, "));
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_THAT(lines[i],
                    HasSubstr(": skip: not run: the plug-in cannot be opened (see exports)"));
    }
}

bool processEndsWithin(unsigned long pid, std::chrono::seconds limit) {
#ifdef _WIN32
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return true;
    }
    const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(limit.count() * 1000));
    CloseHandle(process);
    return waited == WAIT_OBJECT_0;
#else
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        // Gone, or ended and waiting for whoever adopted it to reap it.
        if (kill(static_cast<pid_t>(pid), 0) != 0 || !(stat >> number >> name >> state) ||
            state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
#endif
}

// A hostile fixture that starts a process and writes its number to a file
// named in its environment: the run of a check and that number (0 if none).
struct ProcessStarted {
    ProgramRun run;
    unsigned long pid = 0;
};

ProcessStarted checkAPluginThatStartsAProcess(const std::string& hostile) {
    const std::filesystem::path pidFile =
        hostkit::executableDirectory() / ("hostile_plugin_" + hostile + ".pid");
    std::filesystem::remove(pidFile);
    const std::string file = hostkit::pathText(pidFile);
#ifdef _WIN32
    _putenv_s("CHATTERWICK_FIXTURE_PID_FILE", file.c_str());
#else
    setenv("CHATTERWICK_FIXTURE_PID_FILE", file.c_str(), 1);
#endif
    ProcessStarted started{
        runToolProgram({"check", "--include", "request-blocks", hostilePlugin(hostile)})};
    std::ifstream(pidFile) >> started.pid;
    std::filesystem::remove(pidFile);
    return started;
}

TEST(Runner, EndsEveryProcessTheChildStarted) {
    const auto [run, pid] = checkAPluginThatStartsAProcess("forks_behind");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("[process-left-running] in request-blocks")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("and left it running after unload")) << run.out;
    ASSERT_NE(pid, 0u) << "the plug-in started no process";
    EXPECT_TRUE(processEndsWithin(pid, std::chrono::seconds(10)))
        << "process " << pid << " outlived the check";
}

// Why this system leaves the child within the validator's reach, as a
// passing check reports it; empty when the child is isolated.
std::string notIsolatedBecause() {
    const ProgramRun run =
        runToolProgram({"check", "--include", "request-blocks", brokenPlugin("sound")});
    const std::string said = "It is not walled off from this program: ";
    const std::size_t at = run.out.find(said);
    return at == std::string::npos ? std::string()
                                   : run.out.substr(at, run.out.find('\n', at) - at);
}

// A marker written to the validator's descriptors by every route the
// platform offers never reaches its output, and a SIGSTOP sent to it does
// not hold it; where the system refuses the isolation, every result says so.
TEST(Runner, APluginCannotReachTheValidator) {
    const std::string notIsolated = notIsolatedBecause();
    if (!notIsolated.empty() && !WINDOWS) {
        GTEST_SKIP() << notIsolated << " (the plug-in would stop the validator)";
    }
    const ProgramRun run = runToolProgram(
        {"check", "--include", "request-blocks", hostilePlugin("reaches_validator")});
    if (!notIsolated.empty()) {
        EXPECT_THAT(run.out, HasSubstr("It is not walled off from this program: "));
        return;
    }
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("REACHED-THE-VALIDATOR"), std::string::npos) << run.out;
    EXPECT_THAT(run.outLines().back(), "1 passed, 0 failed, 0 skipped");
}

#ifndef _WIN32
// Run in a user namespace whose ids are not mapped, the validator can make
// no namespace of its own: every result says that it is not isolated, and
// why; without --verbose that is told once, before the verdict.
TEST(Runner, WhereNamespacesAreRefusedEveryResultSaysSo) {
    if (std::system("unshare -U true 2>/dev/null") != 0) {
        GTEST_SKIP() << "this system has no unshare -U";
    }
    constexpr const char* REFUSED =
        "not isolated from the validator: the system refuses new user and PID namespaces (";
    const auto linesOf = [](const std::string& out) {
        std::istringstream text(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    const ProgramRun verbose = runToolProgram(
        {"check", "--verbose", "--level", "basic", brokenPlugin("sound")}, false, "unshare -U");
    EXPECT_EQ(verbose.status, 0) << verbose.out;
    const std::vector<std::string> checks = linesOf(verbose.out);
    ASSERT_GE(checks.size(), 4u) << verbose.out;
    // The lines between the verdict and the checks' reach: one for each check.
    for (std::size_t i = 1; i + 2 < checks.size(); ++i) {
        EXPECT_THAT(checks[i], HasSubstr(REFUSED)) << verbose.out;
    }
    const ProgramRun plain =
        runToolProgram({"check", "--level", "basic", brokenPlugin("sound")}, false, "unshare -U");
    EXPECT_EQ(plain.status, 0) << plain.out;
    const std::vector<std::string> lines = linesOf(plain.out);
    ASSERT_EQ(lines.size(), 3u) << plain.out;
    EXPECT_EQ(lines[0], "Safe to install: yes.") << plain.out;
    EXPECT_THAT(lines[1], StartsWith("Checking runs the plug-in's code with your rights. It is "
                                     "not walled off from this program: the system refuses new "
                                     "user and PID namespaces ("))
        << plain.out;
}

// A grandchild in a session of its own (out of the child's process group)
// ends with the check too.
TEST(Runner, AProcessInASessionOfItsOwnEndsWithTheCheck) {
    if (const std::string notIsolated = notIsolatedBecause(); !notIsolated.empty()) {
        GTEST_SKIP() << notIsolated;
    }
    const auto [run, pid] = checkAPluginThatStartsAProcess("leaves_session");
    EXPECT_EQ(run.status, 1) << run.out;
    ASSERT_NE(pid, 0u) << "the plug-in started no process";
    EXPECT_TRUE(processEndsWithin(pid, std::chrono::seconds(10)))
        << "process " << pid << " outlived the check";
}
#endif

// A hang in load, or in the first request, is waited out once: the checks
// that would make the same call in the same state are skipped with the
// reason. A hang on one of the plug-in's own IDs is waited out by the
// checks that send it side by side. The bounds are the ones a user waits
// without taking the tool for frozen: generous, on a busy machine.
TEST(Runner, AHangIsToldOnceAndInSeconds) {
    struct Case {
        const char* fault;
        const char* hungIn;
        const char* skipped;  // a check skipped for it, if any
        std::chrono::seconds within;
    };
    for (const Case& c :
         {Case{"hang_in_load", "exports: ",
               "restart: skip: not run: it would hang in load at step 1 again (see exports)",
               std::chrono::seconds(15)},
          Case{"own_event_hang", "random-session, long-session, own-ids, ", nullptr,
               std::chrono::seconds(20)}}) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = runVerbose({"check", brokenPlugin(c.fault)});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_LT(took, c.within) << c.fault;
        const std::vector<std::string> lines = run.outLines();
        ASSERT_GE(lines.size(), 2u) << run.out;
        EXPECT_EQ(
            lines[0],
            "Safe to install: no. It hangs the host (a call takes longer than a host waits).");
        EXPECT_THAT(lines[1], StartsWith(std::string("  it hangs the host (a call takes longer "
                                                     "than a host waits) [hang] in ") +
                                         c.hungIn))
            << run.out;
        if (c.skipped != nullptr) {
            EXPECT_THAT(lines, Contains(c.skipped)) << run.out;
        }
    }
}

#ifndef _WIN32
// On a terminal, a line says which check runs, written over in place and
// cleared before the verdict; on a pipe there is none.
TEST(Runner, ShowsProgressOnATerminalOnly) {
    const std::string tool = hostkit::pathText(hostkit::executableDirectory() / "chatterwick-host");
    const std::string command = "script -qec \"'" + tool + "' check --lang en --level basic '" +
                                brokenPlugin("sound") + "'\" /dev/null";
    FILE* const pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        shown.append(buffer, n);
    }
    pclose(pipe);
    const std::string last = "checking 3 of 3: request-blocks";
    EXPECT_THAT(shown, HasSubstr("checking 1 of 3: exports")) << shown;
    EXPECT_THAT(shown,
                HasSubstr(last + "\r" + std::string(last.size(), ' ') + "\rSafe to install: yes."))
        << shown;
    const ProgramRun piped = runToolProgram({"check", "--level", "basic", brokenPlugin("sound")});
    EXPECT_THAT(piped.out, StartsWith("Safe to install: yes.\n")) << piped.out;
    EXPECT_THAT(piped.out, Not(HasSubstr("checking "))) << piped.out;
}
#endif

TEST(Runner, TheTextReportShowsNoControlCharacterOfThePlugin) {
    const ProgramRun run =
        runVerbose({"check", "--include", "request-blocks", hostilePlugin("escapes")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\\u009b")) << "C1 controls are escaped too";
    EXPECT_THAT(checkLines(run).back(), "0 passed, 1 failed, 0 skipped");
}

// A file that cannot be the plug-in is a mistake of the command line: it is
// named as the user gave it, with what it is, and no check runs. A library
// the host cannot load is no mistake: the verdict says so.
struct UnloadableCase {
    const char* name;
    std::string (*path)();  // made when the test runs
    const char* said;
};

class UnloadableFiles : public ::testing::TestWithParam<UnloadableCase> {};

TEST_P(UnloadableFiles, AreAMistakeOfTheCommandLine) {
    const UnloadableCase& c = GetParam();
    const std::string path = c.path();
    const ProgramRun run = runVerbose({"check", path}, true);
    if (hostkit::hostCannotLoad(hostkit::pathFromText(path))) {
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_THAT(run.outLines(), ElementsAre("Safe to install: no. The host cannot load it: it "
                                                "is a 64-bit library and the host is a 32-bit "
                                                "program.",
                                                "  the library: " + path,
                                                StartsWith("  for its author: build the plug-in "
                                                           "for i686")));
        return;
    }
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_THAT(run.out, StartsWith("chatterwick-host check: cannot check " + path + ": " + c.said))
        << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("Safe to install"))) << run.out;
}

TEST(Validator, TellsThatTheHostCannotLoadA64BitLibrary) {
#ifdef _WIN64
    GTEST_SKIP() << "the 64-bit build plays a 64-bit host";
#endif
    const std::string path = hostkit::pathText(hostkit::executableDirectory() / "64-bit.dll");
    std::ofstream(hostkit::pathFromText(path), std::ios::binary) << libraryHeaderOfWidth(true, 64);
    const ProgramRun run = runToolProgram({"check", path});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.outLines(), ElementsAre("Safe to install: no. The host cannot load it: it is a "
                                            "64-bit library and the host is a 32-bit program.",
                                            "  the library: " + path))
        << "no advice for its author without --verbose";
}

std::string fileOf(const char* name, const std::string& bytes) {
    const std::filesystem::path file = hostkit::executableDirectory() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return hostkit::pathText(file);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, UnloadableFiles,
    ::testing::Values(
        UnloadableCase{"Missing", [] { return builtLibrary("no-such-plugin.library"); },
                       "there is no such file"},
        UnloadableCase{"Folder", [] { return hostkit::pathText(hostkit::executableDirectory()); },
                       "it is a folder, not a library"},
        UnloadableCase{"Text", [] { return fileOf("not-a.library", "not a library\n"); },
                       "it is not a library (neither ELF nor PE)"},
        UnloadableCase{"OtherWidth",
                       [] {
                           return fileOf("other-width.library",
                                         libraryHeaderOfWidth(WINDOWS, 96 - OUR_WIDTH));
                       },
                       // The 32-bit Windows build tells a 64-bit library in a verdict.
                       "it is a 32-bit library and this program is 64-bit"},
        UnloadableCase{"OtherSystem",
                       [] {
                           return fileOf("other-system.library",
                                         libraryHeaderOfWidth(!WINDOWS, OUR_WIDTH));
                       },
                       WINDOWS ? "it is a Linux library (ELF)"
                               : "it is a Windows library (PE) and this is the Linux build; run "
                                 "the Windows build of chatterwick-host under Wine"},
        // Under the Windows build too a path that begins with / is a path.
        UnloadableCase{"Slash", [] { return std::string("/no/such/plugin.library"); },
                       "there is no such file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::tool
