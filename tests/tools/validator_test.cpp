// chatterwick-host check, from end to end: each broken plug-in fails the
// check that judges its fault, with a message that names it; plug-ins that go
// for the runner itself neither fool it nor hold it; the Chatterwick library
// passes; the verdict, the JSON lines and the exit codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "program_run.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int OUR_WIDTH = static_cast<int>(sizeof(void*) * 8);
#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif
// How an abort in the plug-in ends the child.
constexpr const char* ABORTED = WINDOWS ? "crashed (exit status 3, as from abort) in request"
                                        : "crashed (signal 6, Aborted) in request";

// The validator with a line for every check (--verbose after "check").
ProgramRun runVerbose(std::vector<std::string> arguments, bool withErrors = false) {
    const auto check = std::find(arguments.begin(), arguments.end(), "check");
    if (check != arguments.end()) {
        arguments.insert(check + 1, "--verbose");
    }
    return runToolProgram(arguments, withErrors);
}

// Its lines without the verdict: a line for each check, and the count.
std::vector<std::string> checkLines(const ProgramRun& run) {
    std::vector<std::string> lines = run.outLines();
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("Safe to install: ") || line.starts_with("  ") ||
               line.starts_with(R"({"verdict":)") || line.starts_with(R"({"ids":)");
    });
    return lines;
}

std::string brokenPlugin(const std::string& fault) {
    return builtLibrary("broken_plugin_" + fault + BROKEN_PLUGIN_SUFFIX);
}

std::string hostilePlugin(const std::string& fault) {
    return builtLibrary("hostile_plugin_" + fault + BROKEN_PLUGIN_SUFFIX);
}

struct FaultCase {
    const char* fault;
    const char* check;
    const char* named;  // what the failure message must say
    const char* timeoutMs = "30000";
    const char* ids = "";  // the plug-in's own IDs, for --id
    std::string (*library)(const std::string& fault) = brokenPlugin;
};

class BrokenPlugins : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BrokenPlugins, FailTheCheckOfTheirFault) {
    const FaultCase& c = GetParam();
    std::vector<std::string> arguments = {"check", "--include", c.check, "--timeout-ms",
                                          c.timeoutMs};
    if (*c.ids != '\0') {
        arguments.insert(arguments.end(), {"--id", c.ids});
    }
    arguments.push_back(c.library(c.fault));
    const ProgramRun run = runVerbose(arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(checkLines(run), ElementsAre(AllOf(StartsWith(std::string(c.check) + ": fail: "),
                                                   HasSubstr(c.named)),
                                             "0 passed, 1 failed, 0 skipped"))
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, BrokenPlugins,
    ::testing::Values(
        FaultCase{"load_block_kept", "load-directory",
                  "load (step 1): the load block was not freed"},
        FaultCase{"request_block_kept", "request-blocks",
                  "request 1 (step 2): the request block of request 1 was not freed"},
        FaultCase{"malloc_answer", "request-blocks", "not a live GlobalAlloc block"},
        FaultCase{"static_answer", "request-blocks", "not a live GlobalAlloc block"},
        FaultCase{"double_free", "request-blocks", "freed twice"},
        FaultCase{"no_zero", "request-blocks", "the terminating zero is missing"},
        FaultCase{"count_too_long", "request-blocks", "the count is too long"},
        FaultCase{"count_too_short", "request-blocks", "the count is too short"},
        FaultCase{"count_unset", "request-blocks", "left unset"},
        FaultCase{"status_line", "request-blocks", "is not the phrase \"OK\" of code 200"},
        FaultCase{"unload_result", "unload-result", "unload returned 0"},
        FaultCase{"crash", "request-blocks", "crashed ("},
        FaultCase{"crash", "request-blocks", ") in request at step 2"},
        FaultCase{"hang", "request-blocks", "no answer within 2000 ms in request at step 2",
                  "2000"},
        // The plug-in's own IDs.
        FaultCase{"own_id_crash", "own-ids", "crashed (", "30000", "count"},
        FaultCase{"own_id_299", "own-ids",
                  "GET count in UTF-8 with no references: the status line names "
                  "the unknown code 299",
                  "30000", "count"},
        // The deeper memory watch: reads and writes past a block, a read
        // after the free, a late second free, blocks had through
        // GetProcAddress.
        FaultCase{"read_past_count", "request-blocks",
                  "in request at step 2 (request 1; \"GET PLUGIN/2.0\", ID version): the "
                  "plug-in read past the end "
                  "of the request block of request 1"},
        FaultCase{"write_past_answer", "request-blocks", "the plug-in wrote past the end of "},
        FaultCase{"read_freed_request", "unknown-id", "in request at step 3 (request 2; "},
        FaultCase{"read_freed_request", "unknown-id",
                  "the plug-in read the request block of request 1 after it was freed (in "
                  "request 1)"},
        FaultCase{"double_free_late", "random-session",
                  "request 250 (step 263): GlobalFree of the request block of "
                  "request 250 again: it was freed twice"},
        FaultCase{"proc_address_leak", "random-session",
                  "the plug-in holds 800 more block(s) of 52428800 bytes"},
        // Sharper content judgement.
        FaultCase{"utf8_as_shift_jis", "charset-agreement", "GET greeting in Shift_JIS is answered",
                  "30000", "greeting"},
        FaultCase{"leak_per_load", "repeated-cycles",
                  "the plug-in holds more after every load and unload"},
        FaultCase{"leak_per_request", "random-session",
                  "more block(s) of 51200 bytes after request 1000 than after request 200"},
        // Under Wine the overflow may end the child before it can tell a crash.
        FaultCase{"no_id_overflow", "malformed-requests",
                  "in request at step 8 (request 7; \"\\x00\\xff\\x01\")"},
        FaultCase{"hang", "request-blocks",
                  "in request at step 2 (request 1; \"GET PLUGIN/2.0\", ID version)", "2000"},
        // A verdict on standard output, and an exit with status 0, before any export is called.
        FaultCase{"forged_verdict", "exports",
                  "ended (exit status 0) without a verdict while the library was being opened",
                  "30000", "", hostilePlugin},
        FaultCase{"closes_and_sleeps", "request-blocks",
                  "no answer within 2000 ms in request at step 2", "2000", "", hostilePlugin},
        FaultCase{"flood", "request-blocks", "no answer within 2000 ms in request at step 2",
                  "2000", "", hostilePlugin},
        FaultCase{"escapes", "request-blocks", "reason \"\\x1b[2K\\x1b[G\\x1b[1Arequest-blocks",
                  "30000", "", hostilePlugin},
        FaultCase{"aborts", "request-blocks", ABORTED, "30000", "", hostilePlugin},
        FaultCase{"load_fails", "load-twice",
                  "the first load returned 0, not 1 (it reports that the plug-in could not start)",
                  "30000", "", hostilePlugin}),
    [](const auto& info) {
        return std::string(info.param.fault) + "_" + std::to_string(info.index);
    });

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
         {Case{"hang_in_load", "load-directory: ",
               "restart: skip: not run: it would hang in load at step 1 again (see "
               "load-directory)",
               std::chrono::seconds(15)},
          Case{"own_event_hang", "random-session, own-ids, ", nullptr, std::chrono::seconds(20)}}) {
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
    const std::string command = "script -qec \"'" + tool + "' check --level basic '" +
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
                       !WINDOWS          ? "it is a 32-bit library and this program is 64-bit"
                       : OUR_WIDTH == 32 ? "the host loads only 32-bit plug-ins: build the "
                                           "plug-in for i686"
                                         : "use the 32-bit (i686) build of chatterwick-host"},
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

TEST(Validator, OptionsBeforeCheckAreTakenOrRefused) {
    const ProgramRun json =
        runVerbose({"--json", "check", "--include", "exports", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(json.status, 0);
    EXPECT_THAT(checkLines(json),
                ElementsAre(R"({"check":"exports","result":"pass","detail":""})",
                            R"({"summary":{"passed":1,"failed":0,"skipped":0}})"));
    const ProgramRun refused = runVerbose(
        {"--no-unload", "check", "--include", "exports", builtLibrary(CHATTERWICK_PLUGIN)}, true);
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.out, HasSubstr("--no-unload before check is the simulator's"));
}

TEST(Validator, NamesAMissingExport) {
    const ProgramRun run =
        runVerbose({"check", "--include", "exports", builtLibrary(FAKE_PLUGIN_WITHOUT_UNLOAD)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("exports: fail: "));
    EXPECT_THAT(run.out, HasSubstr("lacks the export(s) unload"));
}

TEST(Validator, TheSamePluginWithoutAFaultPassesEveryLevel) {
    const ProgramRun run =
        runVerbose({"check", "--level", "strict", "--id", "greeting", brokenPlugin("sound")});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(" passed, 0 failed, ")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("version-answer-form: pass"));
    EXPECT_THAT(run.out, HasSubstr("charset-agreement: pass"));
}

// Plug-ins that keep the contract in ways the watch must not take for faults.
struct SoundCase {
    const char* plugin;
    const char* check;
    const char* noted;  // what the passing line says beside "pass", if anything
};

class SoundPlugins : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundPlugins, PassTheCheck) {
    const SoundCase& c = GetParam();
    const ProgramRun run = runVerbose({"check", "--include", c.check, brokenPlugin(c.plugin)});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(checkLines(run),
                ElementsAre(AllOf(StartsWith(std::string(c.check) + ": pass"), HasSubstr(c.noted)),
                            "1 passed, 0 failed, 0 skipped"))
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, SoundPlugins,
    ::testing::Values(
        // Its answer's zero is the one GMEM_ZEROINIT put there.
        SoundCase{"zeroinit", "request-blocks", ""},
        // One bounded block from load to process detach is no leak.
        SoundCase{"kept_until_detach", "repeated-cycles",
                  "1 block(s) of 256 bytes that the plug-in allocated are still held after unload"},
        SoundCase{"kept_until_detach", "random-session", ""}),
    [](const auto& info) {
        return std::string(info.param.plugin) + "_" + std::to_string(info.index);
    });

std::string habitPlugin(const std::string& habit) {
    return builtLibrary("habit_plugin_" + habit + BROKEN_PLUGIN_SUFFIX);
}

// Habits of sound plug-ins, which harm no host: each passes the standard
// level, from a current folder of its own, twice with the same verdict.
struct HabitCase {
    const char* habit;
    const char* noted = "";    // what the report says of it, if anything
    const char* include = "";  // the checks, when not all of the level
};

class SoundHabits : public ::testing::TestWithParam<HabitCase> {};

TEST_P(SoundHabits, PassStandard) {
    const HabitCase& c = GetParam();
    std::vector<std::string> arguments = {"check", "--id", "greeting"};
    if (*c.include != '\0') {
        arguments.insert(arguments.end(), {"--include", c.include});
    }
    arguments.push_back(habitPlugin(c.habit));
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        const ProgramRun checked = runVerbose(arguments);
        EXPECT_EQ(checked.status, 0) << checked.out;
        EXPECT_THAT(checked.out, HasSubstr(" passed, 0 failed, ")) << checked.out;
        EXPECT_THAT(checked.out, HasSubstr(c.noted)) << checked.out;
        if (run == 1) {
            first = checked.out;
        } else {
            EXPECT_EQ(checked.out, first) << "the second run's verdict differs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Validator, SoundHabits,
    ::testing::Values(
        HabitCase{"sound"},
        HabitCase{"no_version", "note: the version answer has status 204, not 200"},
        HabitCase{"first_run", "note: load with its folder returned 0, not 1"},
        HabitCase{"worker_thread"}, HabitCase{"opening_block"}, HabitCase{"global_size"},
        HabitCase{"realloc_answer"}, HabitCase{"lock_request"},
        HabitCase{"slow", "", "load-directory,request-blocks,repeated-cycles"},
        HabitCase{"random_answer", "greeting varies by itself: not compared"},
        HabitCase{"version_in_request_charset"}, HabitCase{"uncalled_crash"},
        HabitCase{"ascii_as_utf8",
                  "note: the Charset line names \"UTF-8\" for a request in Shift_JIS (its bytes "
                  "follow UTF-8)"}),
    [](const auto& info) { return std::string(info.param.habit); });

// What a host's user reads: whether it is safe to install, then each kind of
// fault once, with the checks it appeared in and the first request.
struct VerdictCase {
    std::string (*library)(const std::string& name);
    const char* name;
    const char* verdict;
    const char* toldOnce;             // the one line of its kind, in part; empty when none
    const char* orVerdict = nullptr;  // where the platform may tell it otherwise
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, TellEachKindOnce) {
    const VerdictCase& c = GetParam();
    const ProgramRun run = runToolProgram({"check", c.library(c.name)});
    const std::vector<std::string> lines = run.outLines();
    // The verdict, its kind told once, the plug-in's own requests, the count.
    ASSERT_EQ(lines.size(), *c.toldOnce == '\0' ? 3u : 4u) << run.out;
    EXPECT_THAT(lines[0], AnyOf(Eq(c.verdict), Eq(c.orVerdict ? c.orVerdict : c.verdict)));
    if (*c.toldOnce != '\0') {
        EXPECT_THAT(lines[1], HasSubstr(c.toldOnce));
    }
    EXPECT_THAT(lines[lines.size() - 2], StartsWith("  its own requests were not tried: "));
    EXPECT_THAT(lines.back(), HasSubstr(" passed, "));
}

INSTANTIATE_TEST_SUITE_P(
    Validator, Verdicts,
    ::testing::Values(
        VerdictCase{brokenPlugin, "no_zero",
                    "Safe to install: no. It answers in a block shorter than its count and the "
                    "zero: the host reads past it.",
                    "[answer-too-short] in request-blocks, version-shift_jis, "},
        // A stack overflow: a crash, or under 64-bit Wine an end the child cannot tell.
        VerdictCase{brokenPlugin, "no_id_overflow", "Safe to install: no. It crashes the host.",
                    " in malformed-requests: ",
                    "Safe to install: no. It ends the host's process (an exit, or a crash the "
                    "system could not report)."},
        VerdictCase{brokenPlugin, "leak_per_request",
                    "Safe to install: no. It leaks memory without bound.",
                    "[leak] in random-session, repeated-cycles: seed 1, the plug-in holds "},
        VerdictCase{habitPlugin, "sound", "Safe to install: yes.", ""},
        VerdictCase{habitPlugin, "no_version", "Safe to install: yes, with 1 note.",
                    "  note: it tells no version [no-version] in version-shift_jis, "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Validator, JsonBeginsWithTheVerdict) {
    const ProgramRun run = runToolProgram({"check", "--json", brokenPlugin("no_zero")});
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(
        lines[0],
        AllOf(StartsWith(R"({"verdict":{"safe":false,"faults":[{"kind":"answer-too-short",)"),
              HasSubstr(R"("checks":["request-blocks",)")));
    EXPECT_EQ(lines[1], R"({"ids":{"given":[],"found":[],"where":[],"tried":false}})");
    EXPECT_THAT(lines[4], HasSubstr(R"("kind":"answer-too-short","request":"request 1 ()"));
}

// A version in the request's charset is the plug-in's choice: strict takes it too.
TEST(Validator, AVersionInTheRequestsCharsetPassesStrict) {
    const ProgramRun run = runVerbose({"check", "--level", "strict", "--id", "greeting",
                                       habitPlugin("version_in_request_charset")});
    EXPECT_EQ(run.status, 0) << run.out;
}

// What harms no host but departs from the protocol fails strict.
TEST(Validator, StrictFailsWhatStandardNotes) {
    for (const char* habit : {"no_version", "first_run", "uncalled_crash", "ascii_as_utf8"}) {
        const ProgramRun run =
            runVerbose({"check", "--level", "strict", "--id", "greeting", habitPlugin(habit)});
        EXPECT_EQ(run.status, 1) << habit << "\n" << run.out;
    }
}

TEST(Validator, AMinimalPluginPassesStandardAndFailsStrict) {
    const ProgramRun standard = runVerbose({"check", brokenPlugin("minimal")});
    EXPECT_EQ(standard.status, 0) << standard.out;
    const ProgramRun strict = runVerbose({"check", "--level", "strict", brokenPlugin("minimal")});
    EXPECT_EQ(strict.status, 1) << strict.out;
    EXPECT_THAT(checkLines(strict),
                Contains(AllOf(StartsWith("malformed-refused: fail: an empty block: status 204"),
                               HasSubstr("expected 4xx or 5xx"))))
        << strict.out;
    EXPECT_THAT(strict.out, HasSubstr("version-answer-form: pass"));
}

// Chatterwick's own request IDs, and a session of the simulator.
const std::vector<std::string> CHATTERWICK_IDS = {
    "--id", "OnSetOriginalText,OnGhostBoot,OnGhostInfoUpdate,OnGhostExit,OnSecondChange", "--id",
    "installedplugin,ghostpathlist,balloonpathlist,headlinepathlist,pluginpathlist"};

std::vector<std::string> withChatterwickIds(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, CHATTERWICK_IDS.begin(), CHATTERWICK_IDS.end());
    return arguments;
}

TEST(Validator, ChatterwickPassesTheDefaultLevel) {
    const ProgramRun run =
        runVerbose(withChatterwickIds({"check", builtLibrary(CHATTERWICK_PLUGIN)}));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(" 0 failed, ")) << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("watched"))) << "the whole memory contract is watched";
    for (const char* check : {"request-blocks: pass", "random-session: pass", "own-ids: pass",
                              "charset-agreement: pass", "repeated-cycles: pass"}) {
        EXPECT_THAT(run.out, HasSubstr(check)) << run.out;
    }
}

TEST(Validator, ChatterwickPassesStrict) {
    const ProgramRun run = runVerbose(
        withChatterwickIds({"check", "--level", "strict", builtLibrary(CHATTERWICK_PLUGIN)}));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("version-answer-form: pass"));
    EXPECT_THAT(run.out, HasSubstr("malformed-refused: pass"));
}

std::string sessionFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return hostkit::pathText(path);
}

TEST(Validator, PlaysASessionFileAsACheck) {
    const std::string session = sessionFile(
        "chatterwick-validator-session.txt",
        "load\nrequest NOTIFY\nID: OnGhostBoot\nCharset: UTF-8\nReference0: 0\nReference1: Emily\n"
        "Reference2: shell\nReference3: emily\nReference4: default\nend\n"
        "request\nID: OnSetOriginalText\nCharset: Shift_JIS\nReference0: emily\n"
        "Reference1: \\u307f\\u3069\\u308a\nend\ndetach\nload\nunload\n");
    const ProgramRun run = runVerbose(
        {"check", "--include", "session", "--session", session, builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(checkLines(run), ElementsAre("session: pass", "1 passed, 0 failed, 0 skipped"));
}

TEST(Validator, NamesTheLineOfABrokenSessionFile) {
    const std::string session = sessionFile("chatterwick-validator-bad.txt", "load\nfly\n");
    const ProgramRun run = runVerbose(
        {"check", "--include", "session", "--session", session, builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("session: fail: " + session + ":2: ")) << run.out;
}

// The session file is read as the simulator reads it: an empty one is a
// session of no steps, a missing one is named with the reason.
TEST(Validator, ReadsTheSessionFileAsTheSimulatorDoes) {
    const std::string empty = sessionFile("chatterwick-validator-empty.txt", "");
    const ProgramRun played = runVerbose(
        {"check", "--include", "session", "--session", empty, builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(played.status, 0) << played.out;
    const std::string missing = empty + ".missing";
    const ProgramRun refused = runVerbose(
        {"check", "--include", "session", "--session", missing, builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.out,
                HasSubstr("session: fail: cannot read the session file " + missing + ": "))
        << refused.out;
}

// Without --id, the plug-in's own IDs are those its library holds; where it
// holds none, the verdict says that its own requests were not tried, and the
// checks that send them are skipped with that reason, as is a session's
// without --session.
TEST(Validator, ChecksThatNeedWhatIsNotThereAreSkippedWithTheReason) {
    const ProgramRun run = runVerbose({"check", brokenPlugin("sound")});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[1],
              "  its own requests were not tried: no request IDs were found in the library, and "
              "none was given with --id.");
    EXPECT_THAT(lines,
                Contains("own-ids: skip: its own requests were not tried: no request IDs were "
                         "found in the library, and none was given with --id"));
    EXPECT_THAT(lines, Contains("session: skip: no session was given with --session"));
    // Wine has no converter for ISO-2022-JP: its check is skipped too.
    EXPECT_THAT(lines.back(), AnyOf(EndsWith(" 2 skipped"), EndsWith(" 3 skipped")));
}

// The IDs of Chatterwick's handler tables, as its library holds them.
TEST(Validator, FindsChatterwicksOwnIdsInItsLibrary) {
    const ProgramRun run = runVerbose({"check", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(run.status, 0) << run.out;
    std::string tried;
    for (const std::string& line : run.outLines()) {
        tried = line.starts_with("  tried ") ? line : tried;
    }
    EXPECT_THAT(tried, StartsWith("  tried 10 request IDs found in the library (in "));
    EXPECT_THAT(tried, HasSubstr("(UTF-16LE)"));
    EXPECT_THAT(tried, EndsWith("; give others with --id"));
    for (const char* id : {"OnSetOriginalText", "OnGhostBoot", "OnGhostInfoUpdate", "OnGhostExit",
                           "OnSecondChange", "installedplugin", "ghostpathlist", "balloonpathlist",
                           "headlinepathlist", "pluginpathlist"}) {
        EXPECT_THAT(tried, HasSubstr(id));
    }
    EXPECT_THAT(run.out, HasSubstr("own-ids: pass"));
}

// Plug-ins that end the host on their own events, found without --id: the
// failure names the event and the request.
TEST(Validator, FailsAPluginThatCrashesOnItsOwnIdsWithoutBeingTold) {
    struct Case {
        const char* fault;
        const char* id;
    };
    for (const Case& c : {Case{"own_event_no_sender", "OnFixtureSent"},
                          Case{"own_event_no_reference", "OnFixtureReferenced"},
                          Case{"own_event_one_reference", "OnFixturePair"}}) {
        const ProgramRun run = runToolProgram({"check", brokenPlugin(c.fault)});
        EXPECT_EQ(run.status, 1) << run.out;
        const std::vector<std::string> lines = run.outLines();
        ASSERT_GE(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[0], "Safe to install: no. It crashes the host.");
        EXPECT_THAT(lines[1], AllOf(HasSubstr("own-ids"), HasSubstr("crashed ("),
                                    HasSubstr(std::string("PLUGIN/2.0\", ID ") + c.id + ")")));
        EXPECT_EQ(lines[2], std::string("  tried 1 request ID found in the library (in ") +
                                (WINDOWS ? ".rdata" : ".rodata") + " (single-byte)): " + c.id +
                                "; give others with --id");
    }
}

TEST(Validator, JsonHasOneObjectPerCheckAndASummary) {
    const ProgramRun run = runVerbose(
        {"check", "--json", "--include", "exports,unload-result", brokenPlugin("unload_result")});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(checkLines(run),
                ElementsAre(R"({"check":"exports","result":"pass","detail":""})",
                            AllOf(StartsWith(R"({"check":"unload-result","result":"fail",)"),
                                  HasSubstr("unload returned 0")),
                            R"({"summary":{"passed":1,"failed":1,"skipped":0}})"));
}

TEST(Validator, ListsEveryCheckWithItsLevel) {
    const ProgramRun run = runVerbose({"check", "--list"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"exports", "request-blocks", "random-session", "own-ids",
                             "charset-agreement", "repeated-cycles", "session", "process-detach",
                             "malformed-refused", "version-answer-form"}) {
        EXPECT_THAT(run.out, HasSubstr(line));
    }
    EXPECT_THAT(run.out, HasSubstr("strict"));
    EXPECT_THAT(run.out, HasSubstr("at strict: a call the host never makes"));
    EXPECT_THAT(run.out, HasSubstr("at standard: the host may end without unload"));
}

// The verdict in Japanese, asked for or as the user reads: the kinds keep
// their names, in the text as in the JSON.
TEST(Validator, TellsTheVerdictInJapanese) {
    const ProgramRun asked = runToolProgram({"check", "--lang", "ja", brokenPlugin("no_zero")});
    EXPECT_EQ(asked.status, 1) << asked.out;
    const std::vector<std::string> lines = asked.outLines();
    ASSERT_GE(lines.size(), 3u) << asked.out;
    EXPECT_EQ(lines[0],
              "インストールしてよいか: いいえ。長さと終端のゼロより短いブロックで応答します: "
              "ホストはその先まで読みます。");
    EXPECT_THAT(lines[1], HasSubstr(" [answer-too-short]（確認: request-blocks, "));
    EXPECT_THAT(lines.back(), StartsWith("合格 "));
    const ProgramRun json =
        runToolProgram({"check", "--lang", "ja", "--json", brokenPlugin("no_zero")});
    EXPECT_THAT(json.outLines().front(),
                AllOf(HasSubstr(R"("kind":"answer-too-short","words":"長さと終端のゼロより)"),
                      StartsWith(R"({"verdict":{"safe":false,)")));
    const ProgramRun english = runToolProgram({"check", "--lang", "en", brokenPlugin("no_zero")});
    EXPECT_THAT(english.outLines().front(), StartsWith("Safe to install: no. "));
#ifndef _WIN32
    const ProgramRun located = runToolProgram({"check", brokenPlugin("no_zero")}, false,
                                              "env LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8");
    EXPECT_EQ(located.outLines().front(), lines[0]);
#endif
}

// A plug-in that appends a line to a file in the users' public folder (the
// home folder natively) at each load: the verdict names the file.
TEST(Validator, NamesTheFilesAPluginWritesOutsideItsFolder) {
#ifdef _WIN32
    const char* const folder = std::getenv("PUBLIC");
#else
    const char* const folder = std::getenv("HOME");
#endif
    ASSERT_NE(folder, nullptr);
    const std::filesystem::path file =
        std::filesystem::path(folder) / "chatterwick-written-by-a-plugin.txt";
    std::filesystem::remove(file);
    const ProgramRun run = runToolProgram({"check", habitPlugin("writes_public")});
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "Safe to install: yes, with 1 note.");
    EXPECT_EQ(lines[1],
              "  note: it created or changed files outside its folder while it was "
              "checked (a plug-in may keep its settings in your profile):");
    EXPECT_EQ(lines[2], "    " + hostkit::pathText(file));
}

// A plug-in that keeps its state beside itself and traces into the current
// folder: both land in the run's folder, none in the caller's.
TEST(Validator, WritesNothingOutsideTheRunsFolder) {
    const std::filesystem::path caller =
        std::filesystem::temp_directory_path() / "chatterwick-validator-caller";
    std::filesystem::remove_all(caller);
    std::filesystem::create_directories(caller);
    const std::filesystem::path lib = std::filesystem::path(habitPlugin("first_run"));
    const std::filesystem::path own = caller / "own-folder";
    std::filesystem::create_directories(own);
    std::filesystem::copy_file(lib, own / lib.filename());
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(caller);
    const ProgramRun run = runVerbose(
        {"check", "--include", "load-directory,restart", hostkit::pathText(own / lib.filename())});
    std::filesystem::current_path(before);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("restart: pass"));
    EXPECT_FALSE(std::filesystem::exists(caller / "trace.log")) << "written in the caller's folder";
    EXPECT_FALSE(std::filesystem::exists(own / "state.dat")) << "written beside the original";
    std::filesystem::remove_all(caller);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitWithTwo) {
    EXPECT_EQ(runVerbose(GetParam().arguments).status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Validator, UsageErrors,
    ::testing::Values(UsageCase{"NoPlugin", {"check"}},
                      UsageCase{"UnknownCheck", {"check", "--include", "nonsense", "x"}},
                      UsageCase{"UnknownLevel", {"check", "--level", "extreme", "x"}},
                      UsageCase{"UnknownOption", {"check", "--fast", "x"}},
                      UsageCase{"SessionBeforeCheck", {"session.txt", "check", "x"}},
                      UsageCase{"PluginBeforeCheck", {"--plugin", "x", "check", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::tool
