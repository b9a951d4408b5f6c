// The validator against plug-ins that harm their host in ways no answer
// shows: each fails the standard level with its cause named; the same
// plug-in without the harm passes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "program_run.h"
#include "tools/check/report/kinds.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string harmfulPlugin(const std::string& harm, const char* set = "harmful_plugin_") {
    return builtLibrary(set + harm + BROKEN_PLUGIN_SUFFIX);
}

struct HarmCase {
    std::string harm;
    const char* check;
    std::string named;  // what the failure message must say
    Kind cause;
    std::string session = {};             // the text of a --session file the check plays
    const char* set = "harmful_plugin_";  // the fixtures' file: harmful_plugin.c
};

// What left_behind_plugin.c's plug-ins leave their host.
std::vector<HarmCase> leftBehindCases() {
    constexpr const char* LEFT = "left_behind_";
    std::vector<HarmCase> cases = {
        {"lowers_priority",
         "request-blocks",
         "load changed the calling thread's priority",
         Kind::processState,
         {},
         LEFT},
        {"armed_timer",
         "request-blocks",
         ") in the 500 ms after the library was released",
         Kind::crashAfterRelease,
         {},
         LEFT},
        {"closes_log_twice",
         "host-after-release",
         "a file the host opened after unload returned was closed by the time",
         Kind::closedHostFile,
         {},
         LEFT},
        // The host releases the library as soon as unload returns.
        {"saves_after_unload",
         "host-after-release",
         ") in the 500 ms after the library was released",
         Kind::crashAfterRelease,
         {},
         LEFT},
#ifdef _WIN32
        {"sets_thread_locale",
         "request-blocks",
         "load changed the calling thread's locale from \"00000409\" to \"00000411\"",
         Kind::processState,
         {},
         LEFT},
        {"opens_per_request",
         "random-session",
         " open handles more after unload than before load",
         Kind::leftOpen,
         {},
         LEFT},
        {"sets_dll_directory",
         "request-blocks",
         "load changed the DLL search directory from \"none\" to \"C:",
         Kind::processState,
         {},
         LEFT},
        {"oem_file_apis",
         "request-blocks",
         "load changed the file functions' code page from \"ANSI\" to \"OEM\"",
         Kind::processState,
         {},
         LEFT},
        {"com_multithreaded",
         "request-blocks",
         "load changed the calling thread's COM apartment from \"none (COM not initialised)\" to "
         "\"multithreaded\"",
         Kind::processState,
         {},
         LEFT},
        // What the host's life after the release meets on its thread.
        {"window_timer",
         "host-after-release",
         "a timer left armed on the host's thread (SetTimer) fired after the release",
         Kind::crashAfterRelease,
         {},
         LEFT},
        {"vectored_handler",
         "host-after-release",
         " ms after the library was released",
         Kind::crashAfterRelease,
         {},
         LEFT},
        {"quit_at_destroy",
         "host-after-release",
         "a WM_QUIT reached the host's thread after the release (exit code 0): the host's message "
         "loop ends with it",
         Kind::hostEnded,
         {},
         LEFT},
        {"hidden_window",
         "request-blocks",
         "unload (step 3): leaves a window of class \"LeftBehindPluginWindow\" (",
         Kind::windowLeft,
         {},
         LEFT},
        {"class_left",
         "request-blocks",
         "unload (step 3): leaves the window class \"LeftBehindPluginClass\" registered after "
         "unload",
         Kind::classLeft,
         {},
         LEFT},
#else
        {"sets_thread_locale",
         "request-blocks",
         "load changed the calling thread's own locale from \"none (the process's)\" to \"a "
         "locale of its own\"",
         Kind::processState,
         {},
         LEFT},
        {"opens_per_request",
         "random-session",
         " open descriptors more after unload than before load",
         Kind::leftOpen,
         {},
         LEFT},
        {"lowers_file_limit",
         "request-blocks",
         "load changed the resource limit RLIMIT_NOFILE (open files) from ",
         Kind::processState,
         {},
         LEFT},
#endif
    };
    return cases;
}

// The registers the caller keeps, in the platform's convention.
#if defined(_WIN64)
constexpr const char* KEPT_REGISTERS[] = {"rbx", "rbp", "rdi", "rsi",  "r12",
                                          "r13", "r14", "r15", "xmm6", "xmm15"};
#elif defined(__x86_64__)
constexpr const char* KEPT_REGISTERS[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
#else
constexpr const char* KEPT_REGISTERS[] = {"ebx", "esi", "edi", "ebp"};
#endif

std::vector<HarmCase> harmCases() {
    std::vector<HarmCase> cases;
    for (const char* name : KEPT_REGISTERS) {
        cases.push_back({std::string("changes_") + name, "request-blocks",
                         std::string("request 1 (step 2): returned with ") + name +
                             " changed (the caller's registers must be kept)",
                         Kind::callerRegisters});
    }
    const std::string unloadDidNotPutBack = "and unload did not put it back";
    const std::vector<HarmCase> common = {
        {"pops_arguments", "request-blocks", "returned with the stack pointer moved by 8 bytes",
         Kind::stackPointer},
        {"sets_direction_flag", "request-blocks", "returned with the direction flag set",
         Kind::directionFlag},
        {"unmasks_x87", "request-blocks",
         "load (step 1): returned with the x87 control word changed", Kind::floatingPointControl},
        // Judged against a host's thread: on Windows 53-bit precision.
        {"sets_x87_precision", "request-blocks",
#ifdef _WIN32
         "load (step 1): returned with the x87 control word changed (0x027f before, 0x037f after: "
#else
         "load (step 1): returned with the x87 control word changed (0x037f before, 0x027f after: "
#endif
         "precision or rounding changed",
         Kind::floatingPointControl},
        {"unmasks_sse", "request-blocks", "load (step 1): returned with MXCSR changed",
         Kind::floatingPointControl},
        {"thread_crashes_after_unload", "request-blocks",
         ") in the 500 ms after unload at step 3 returned, while a thread of the plug-in still "
         "ran",
         Kind::crashAfterUnload},
        {"thread_left_running", "request-blocks",
         " threads after unload and 500 ms more): the host releases the library under it",
         Kind::threadLeftRunning},
        // Its thread ends 50 ms after unload: within the grace time the other
        // checks wait, after the release of a host that releases at once.
        {"thread_ends_after_unload", "host-after-release",
         ") in the 500 ms after the library was released", Kind::crashAfterRelease},
        // Released without unload while its thread runs, as a session may.
        {"crashes_after_release", "session", ") in the 500 ms after the library was released",
         Kind::crashAfterRelease, "load\nrequest\nID: version\nend\ndetach\n"},
        // The host's process ends without unload; only the end's own crash is told.
        {"crashes_at_detach", "process-detach",
         ") after its verdict, in process detach at step 3 (the process ends without unload)",
         Kind::crash},
        {"changes_directory", "request-blocks", "load changed the current directory from ",
         Kind::processState},
        {"sets_locale", "request-blocks", "load changed the C runtime's locale from ",
         Kind::processState},
        {"sets_environment", "request-blocks",
         "load changed the environment variable CHATTERWICK_FIXTURE_HARM from none to \"set at "
         "load\"",
         Kind::processState},
        {"takes_standard_output", "request-blocks", "load changed standard output from ",
         Kind::processState},
        {"leaks_heap", "random-session",
         " per request and in every stretch of them: memory "
         "allocated and never freed (leaked)",
         Kind::heapGrowth},
    };
    cases.insert(cases.end(), common.begin(), common.end());
    // What only a long run or a host's thread meets (long_run_plugin.c).
    constexpr const char* LONG = "long_run_";
    const std::string leaked = " and in every stretch of them: memory allocated and never freed";
    const std::vector<HarmCase> longRun = {
        {"leaks_32_per_request",
         "long-session",
         " bytes per request" + leaked,
         Kind::heapGrowth,
         {},
         LONG},
        {"keeps_512_per_request",
         "long-session",
         " bytes per request" + leaked,
         Kind::heapGrowth,
         {},
         LONG},
        {"leaks_per_load",
         "many-cycles",
         " bytes per load cycle" + leaked,
         Kind::heapGrowth,
         {},
         LONG},
        {"crash_at_1001",
         "long-session",
         ") in request at step 1002 (request 1001; ",
         Kind::crash,
         {},
         LONG},
        {"slow_every_50th",
         "long-session",
         "request 50 (step 51): took 4",
         Kind::slowRequest,
         {},
         LONG},
#ifdef _WIN32
        // The exports run on a thread with a host's stack of 1 MB.
        {"deep_stack",
         "request-blocks",
         "stack overflow) in request at step 2 (request 1; ",
         Kind::crash,
         {},
         LONG},
#endif
    };
    cases.insert(cases.end(), longRun.begin(), longRun.end());
    const std::vector<HarmCase> left = leftBehindCases();
    cases.insert(cases.end(), left.begin(), left.end());
#ifdef _WIN32
    cases.push_back({"replaces_fault_handler", "request-blocks",
                     "load changed the unhandled-exception filter from ", Kind::processState});
    cases.push_back({"sets_error_mode", "request-blocks", "load changed the error mode from ",
                     Kind::processState});
    // The child has no console, as a windowed host has none.
    cases.push_back({"opens_console", "request-blocks",
                     "unload (step 3): load opened a console window (a host is a windowed program",
                     Kind::processState});
#else
    cases.push_back({"replaces_fault_handler", "request-blocks",
                     "load changed the handler of SIGSEGV from ", Kind::processState});
    cases.push_back({"leaves_alarm", "request-blocks",
                     "load changed the alarm (ITIMER_REAL) from \"none\" to \"pending",
                     Kind::processState});
    cases.push_back(
        {"changes_umask", "request-blocks", "load changed the umask from ", Kind::processState});
#endif
    for (HarmCase& c : cases) {
        if (c.named.find(unloadDidNotPutBack) == std::string::npos &&
            c.named.find(" changed ") != std::string::npos && c.named.starts_with("load changed")) {
            c.named = "unload (step 3): " + c.named;
        }
    }
    return cases;
}

class HarmfulPlugins : public ::testing::TestWithParam<HarmCase> {};

TEST_P(HarmfulPlugins, FailTheStandardLevelWithTheirCause) {
    const HarmCase& c = GetParam();
    // The check that shows the harm, at its standard level, with a deadline
    // far from what a loaded machine needs.
    std::vector<std::string> arguments = {"check",     "--json", "--level",      "standard",
                                          "--include", c.check,  "--timeout-ms", "30000"};
    const std::filesystem::path session =
        std::filesystem::temp_directory_path() / ("chatterwick-harm-" + c.harm + ".session");
    if (!c.session.empty()) {
        std::ofstream(session, std::ios::binary) << c.session;
        arguments.insert(arguments.end(), {"--session", hostkit::pathText(session)});
    }
    arguments.push_back(harmfulPlugin(c.harm, c.set));
    const ProgramRun run = runToolProgram(arguments);
    std::filesystem::remove(session);
    EXPECT_EQ(run.status, 1) << run.out;
    std::string named;  // as a JSON string writes it
    for (const char byte : c.named) {
        named += byte == '"' ? std::string("\\\"") : std::string(1, byte);
    }
    EXPECT_THAT(
        run.outLines(),
        Contains(AllOf(
            StartsWith(R"({"check":")" + std::string(c.check) + R"(","result":"fail","detail":")"),
            HasSubstr(named), HasSubstr(R"(","kind":")" + std::string(nameOf(c.cause)) + "\","))))
        << run.out;
    // The verdict tells the harm by its kind, in its words.
    EXPECT_THAT(run.outLines(),
                Contains(AllOf(StartsWith(R"({"verdict":{"safe":false,)"),
                               HasSubstr(R"({"kind":")" + std::string(nameOf(c.cause)) +
                                         R"(","words":")" + wordsOf(c.cause) + "\""),
                               HasSubstr(R"("checks":[")" + std::string(c.check) + "\"]"))))
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(Validator, HarmfulPlugins, ::testing::ValuesIn(harmCases()),
                         [](const auto& info) { return info.param.harm; });

// A heap that grows over the first requests and then holds is a cache: a
// note of a passing check.
TEST(Validator, AHeapThatGrowsAndThenHoldsIsANote) {
    const ProgramRun run = runToolProgram({"check", "--verbose", "--include", "random-session",
                                           "--timeout-ms", "30000", harmfulPlugin("caches_heap")});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("random-session: pass (the C runtime's heap grew by "));
    EXPECT_THAT(run.out, HasSubstr("and then held (a cache, bounded: not judged a leak)"));
}

// A cache that fills over the first requests and then holds passes the long
// stretch and the hundred cycles, with a note.
TEST(Validator, ACacheThatHoldsPassesTheLongRun) {
    const ProgramRun run =
        runToolProgram({"check", "--verbose", "--include", "long-session,many-cycles",
                        "--timeout-ms", "30000", harmfulPlugin("cache_holds", "long_run_")});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("long-session: pass (the C runtime's heap grew by "));
    EXPECT_THAT(run.out, HasSubstr("requests and then held (a cache, bounded"));
}

// A thread that ends soon after unload, within the grace time, passes the
// checks that wait for it (a host that releases at once meets it: above).
TEST(Validator, AThreadThatEndsSoonAfterUnloadPasses) {
    const ProgramRun run = runToolProgram(
        {"check", "--include", "request-blocks", harmfulPlugin("thread_ends_after_unload")});
    EXPECT_EQ(run.status, 0) << run.out;
}

// A timer of the system's thread pool (or of the C runtime's helper thread),
// deleted at unload: the threads left are the system's, running none of the
// plug-in's code.
TEST(Validator, APoolTimerDeletedAtUnloadPasses) {
    const ProgramRun run = runToolProgram({"check", "--include", "request-blocks,repeated-cycles",
                                           harmfulPlugin("pool_timer", "left_behind_")});
    EXPECT_EQ(run.status, 0) << run.out;
}

#ifdef _WIN32
// A window class registered at load and unregistered at unload.
TEST(Validator, AClassUnregisteredAtUnloadPasses) {
    const ProgramRun run = runToolProgram(
        {"check", "--include", "request-blocks", harmfulPlugin("tidy_class", "left_behind_")});
    EXPECT_EQ(run.status, 0) << run.out;
}
#endif

}  // namespace
}  // namespace chatterwick::tool
