// What a host's user and a script read: whether the plug-in is safe to
// install, each kind of fault once in the table's words, and the JSON lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/check/report/kinds.h"
#include "tools/check/report/verdict.h"
#include "validator_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What a host's user reads: whether it is safe to install, then each kind of
// fault once, with the checks it appeared in and the first request.
struct VerdictCase {
    std::string (*library)(const std::string& name);
    const char* name;
    std::string verdict;
    std::string toldOnce;        // the one line of its kind, in part; empty when none
    std::string orVerdict = {};  // where the platform may tell it otherwise; empty when it may not
};

// The verdict on a plug-in whose worst fault is of the kind, in the table's words.
std::string unsafe(Kind worst) {
    return "Safe to install: no. It " + wordsOf(worst) + ".";
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, TellEachKindOnce) {
    const VerdictCase& c = GetParam();
    const ProgramRun run = runToolProgram({"check", c.library(c.name)});
    // The verdict's lines, without the request shown in full under a kind:
    // the verdict, its kind told once, the plug-in's own requests, the count.
    std::vector<std::string> lines;
    for (const std::string& line : run.outLines()) {
        if (!line.starts_with("      ")) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), c.toldOnce.empty() ? 3u : 4u) << run.out;
    EXPECT_THAT(lines[0], AnyOf(Eq(c.verdict), Eq(c.orVerdict.empty() ? c.verdict : c.orVerdict)));
    if (!c.toldOnce.empty()) {
        EXPECT_THAT(lines[1], HasSubstr(c.toldOnce));
    }
    EXPECT_THAT(lines[lines.size() - 2], StartsWith("  its own requests were not tried: "));
    EXPECT_THAT(lines.back(), HasSubstr(" passed, "));
}

INSTANTIATE_TEST_SUITE_P(
    Validator, Verdicts,
    ::testing::Values(
        VerdictCase{brokenPlugin, "no_zero", unsafe(Kind::answerTooShort),
                    "[answer-too-short] in request-blocks, version-shift_jis, "},
        // A stack overflow: a crash, or under 64-bit Wine an end the child cannot tell.
        VerdictCase{brokenPlugin, "no_id_overflow", unsafe(Kind::crash),
                    " in malformed-requests: ", unsafe(Kind::noVerdict)},
        VerdictCase{brokenPlugin, "leak_per_request", unsafe(Kind::leak),
                    "[leak] in random-session, repeated-cycles: seed 1, the plug-in holds "},
        VerdictCase{habitPlugin, "sound", "Safe to install: yes.", ""},
        VerdictCase{
            habitPlugin, "no_version", "Safe to install: yes, with 1 note.",
            "  note: it " + wordsOf(Kind::noVersion) + " [no-version] in version-shift_jis, "}),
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

TEST(Validator, JsonHasOneObjectPerCheckAndASummary) {
    const ProgramRun run = runVerbose(
        {"check", "--json", "--include", "exports,unload-result", brokenPlugin("unload_result")});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(checkLines(run),
                ElementsAre(StartsWith(R"({"check":"exports","result":"pass","detail":")"),
                            AllOf(StartsWith(R"({"check":"unload-result","result":"fail",)"),
                                  HasSubstr("unload returned 0")),
                            R"({"summary":{"passed":1,"failed":1,"skipped":0}})"));
}

// The verdict's causes from the checks' results: every fault of a check, a
// crash per request ID, and the notes of a failing check beside its faults.
TEST(Verdict, TellsEachCauseOnceAndTheNotesBesideTheFaults) {
    const auto crashIn = [](const char* id) {
        return CheckResult{Verdict::fail,
                           Finding{Kind::crash, std::string("crashed in request ") + id,
                                   std::string("in request at step 2 (request 1; \"GET "
                                               "PLUGIN/2.0\", ID ") +
                                       id + ")"}};
    };
    CheckResult twoFaults{Verdict::fail,
                          Finding{Kind::floatingPointControl, "load changed it", "load"}};
    twoFaults.moreFaults = {Finding{Kind::answerTooShort, "too short", "request 1 (ID version)"}};
    twoFaults.notes = {Finding{Kind::standardStreamReopened, "load reopened it", "load"}};
    const std::vector<std::string> lines = verdictLines({{"request-blocks", twoFaults},
                                                         {"own-ids", crashIn("OnTrayBalloonClick")},
                                                         {"large-request", crashIn("OnLarge")},
                                                         {"random-session", crashIn("OnLarge")}});
    EXPECT_THAT(lines, ElementsAre(StartsWith("Safe to install: no. It crashes the host."),
                                   StartsWith("  it crashes the host [crash] in own-ids: "),
                                   StartsWith("  it crashes the host [crash] in large-request, "
                                              "random-session: crashed in request OnLarge"),
                                   HasSubstr("[floating-point-control] in request-blocks: load "
                                             "changed it"),
                                   HasSubstr("[answer-too-short] in request-blocks: too short"),
                                   StartsWith("  note: it reopens a standard stream")));
}

// A check goes on past a fault that leaves the plug-in callable: the FP
// controls changed at load and the missing zero after it are both told.
TEST(Validator, EveryFaultOfACheckIsTold) {
    const ProgramRun run = runToolProgram(
        {"check", "--include", "request-blocks",
         builtLibrary(std::string("harmful_plugin_two_faults") + BROKEN_PLUGIN_SUFFIX)});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.outLines(), Contains(HasSubstr("[floating-point-control] in request-blocks: ")))
        << run.out;
    EXPECT_THAT(run.outLines(), Contains(HasSubstr("[answer-too-short] in request-blocks: ")))
        << run.out;
}

// Two crashes on two requests are two causes: a line each, with its ID and
// the request's shape.
TEST(Validator, TwoCrashesOnTwoIdsAreTwoLines) {
    const ProgramRun run = runToolProgram({"check", "--id", "count", "--include",
                                           "large-request,own-ids", brokenPlugin("two_crashes")});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.outLines(),
                Contains(AllOf(HasSubstr("[crash] in large-request: "),
                               HasSubstr(", 4096 KiB, ID OnChatterwickCheckLarge)"))))
        << run.out;
    EXPECT_THAT(run.outLines(),
                Contains(AllOf(HasSubstr("[crash] in own-ids: "), HasSubstr(", ID count)"))))
        << run.out;
}

}  // namespace
}  // namespace chatterwick::tool
