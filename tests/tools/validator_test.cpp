// chatterwick-host check, its command line and its files: the options
// before and after "check", a session file played as a check, the list of
// checks, nothing written outside the run's folder, and the usage errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "validator_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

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

TEST(Validator, ChecksThatNeedWhatWasNotGivenAreLeftOut) {
    const ProgramRun run = runVerbose({"check", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_THAT(run.out, Not(HasSubstr("own-ids"))) << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("\nsession:"))) << run.out;
    const ProgramRun asked =
        runVerbose({"check", "--include", "own-ids", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_THAT(asked.out, HasSubstr("own-ids: skip: no --id was given")) << asked.out;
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
