// chatterwick-host check, from end to end: each broken plug-in fails the
// check that judges its fault, with a message that names it; the Chatterwick
// library passes; the verdict, the JSON lines and the exit codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string brokenPlugin(const std::string& fault) {
    return builtLibrary("broken_plugin_" + fault + BROKEN_PLUGIN_SUFFIX);
}

struct FaultCase {
    const char* fault;
    const char* check;
    const char* named;  // what the failure message must say
    const char* timeoutMs = "30000";
};

class BrokenPlugins : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BrokenPlugins, FailTheCheckOfTheirFault) {
    const FaultCase& c = GetParam();
    const ProgramRun run = runToolProgram(
        {"check", "--include", c.check, "--timeout-ms", c.timeoutMs, brokenPlugin(c.fault)});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.outLines(), ElementsAre(AllOf(StartsWith(std::string(c.check) + ": fail: "),
                                                  HasSubstr(c.named)),
                                            "0 passed, 1 failed, 0 skipped"))
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, BrokenPlugins,
    ::testing::Values(FaultCase{"load_block_kept", "load-directory",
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
                      FaultCase{"status_line", "request-blocks",
                                "is not the phrase \"OK\" of code 200"},
                      FaultCase{"unload_result", "unload-result", "unload returned 0"},
                      FaultCase{"crash", "request-blocks", "crashed ("},
                      FaultCase{"crash", "request-blocks", ") in request at step 2"},
                      FaultCase{"hang", "request-blocks",
                                "no answer within 2000 ms in request at step 2", "2000"}),
    [](const auto& info) {
        return std::string(info.param.fault) + "_" + std::to_string(info.index);
    });

TEST(Validator, NamesAMissingExport) {
    const ProgramRun run =
        runToolProgram({"check", "--include", "exports", builtLibrary(FAKE_PLUGIN_WITHOUT_UNLOAD)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("exports: fail: "));
    EXPECT_THAT(run.out, HasSubstr("lacks the export(s) unload"));
}

TEST(Validator, TheSamePluginWithoutAFaultPassesEveryLevel) {
    const ProgramRun run = runToolProgram({"check", "--level", "strict", brokenPlugin("sound")});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(" passed, 0 failed, ")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("version-names-request-charset: pass"));
}

TEST(Validator, ChatterwickPassesTheDefaultLevel) {
    const ProgramRun run = runToolProgram({"check", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(" 0 failed, ")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("request-blocks: pass"));
    EXPECT_THAT(run.out, HasSubstr("random-session: pass"));
}

TEST(Validator, StrictLevelHoldsTheVersionAnswerToTheRequestCharset) {
    const ProgramRun run = runToolProgram(
        {"check", "--include", "version-names-request-charset", builtLibrary(CHATTERWICK_PLUGIN)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("the protocol's version answer names UTF-8"));
}

TEST(Validator, JsonHasOneObjectPerCheckAndASummary) {
    const ProgramRun run = runToolProgram(
        {"check", "--json", "--include", "exports,unload-result", brokenPlugin("unload_result")});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.outLines(),
                ElementsAre(R"({"check":"exports","result":"pass","detail":""})",
                            AllOf(StartsWith(R"({"check":"unload-result","result":"fail",)"),
                                  HasSubstr("unload returned 0")),
                            R"({"summary":{"passed":1,"failed":1,"skipped":0}})"));
}

TEST(Validator, ListsEveryCheckWithItsLevel) {
    const ProgramRun run = runToolProgram({"check", "--list"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"exports", "request-blocks", "random-session", "process-detach",
                             "version-names-request-charset"}) {
        EXPECT_THAT(run.out, HasSubstr(line));
    }
    EXPECT_THAT(run.out, HasSubstr("strict"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitWithTwo) {
    EXPECT_EQ(runToolProgram(GetParam().arguments).status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Validator, UsageErrors,
    ::testing::Values(UsageCase{"NoPlugin", {"check"}},
                      UsageCase{"UnknownCheck", {"check", "--include", "nonsense", "x"}},
                      UsageCase{"UnknownLevel", {"check", "--level", "extreme", "x"}},
                      UsageCase{"UnknownOption", {"check", "--fast", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatterwick::tool
