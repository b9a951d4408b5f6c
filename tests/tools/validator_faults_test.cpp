// chatterwick-host check against plug-ins with one fault each: each fails
// the check that judges its fault, told by the fault's kind, with a message
// that places it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "tools/check/report/kinds.h"
#include "validator_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// How an abort in the plug-in ends the child.
constexpr const char* ABORTED = WINDOWS ? "crashed (exit status 3, as from abort) in request"
                                        : "crashed (signal 6, Aborted) in request";

struct FaultCase {
    const char* fault;
    const char* check;
    Kind kind;          // what the verdict tells it by
    const char* named;  // what the failure message must say, where it saw the fault
    const char* timeoutMs = "30000";
    const char* ids = "";  // the plug-in's own IDs, for --id
    std::string (*library)(const std::string& fault) = brokenPlugin;
    std::optional<Kind> orKind = std::nullopt;  // where the platform may tell it otherwise
};

// The verdict's line of the kind, for the check.
auto toldAs(Kind kind, const char* check) {
    return HasSubstr("[" + std::string(nameOf(kind)) + "] in " + check + ": ");
}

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
    EXPECT_THAT(run.outLines(), Contains(AnyOf(toldAs(c.kind, c.check),
                                               toldAs(c.orKind.value_or(c.kind), c.check))))
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, BrokenPlugins,
    ::testing::Values(
        FaultCase{"load_block_kept", "load-directory", Kind::blockNotFreed,
                  "load (step 1): the load block was not freed"},
        FaultCase{"request_block_kept", "request-blocks", Kind::blockNotFreed,
                  "request 1 (step 2): the request block of request 1 was not freed"},
        FaultCase{"malloc_answer", "request-blocks", Kind::answerNotABlock,
                  "not a live GlobalAlloc block"},
        FaultCase{"static_answer", "request-blocks", Kind::answerNotABlock,
                  "not a live GlobalAlloc block"},
        FaultCase{"double_free", "request-blocks", Kind::doubleFree, "freed twice"},
        FaultCase{"no_zero", "request-blocks", Kind::answerTooShort,
                  "the terminating zero is missing"},
        FaultCase{"count_too_long", "request-blocks", Kind::answerTooShort,
                  "the count is too long"},
        FaultCase{"count_too_short", "request-blocks", Kind::noTerminatingZero,
                  "the count is too short"},
        FaultCase{"count_unset", "request-blocks", Kind::answerTooShort, "left unset"},
        FaultCase{"status_line", "request-blocks", Kind::wrongReason,
                  "is not the phrase \"OK\" of code 200"},
        FaultCase{"unload_result", "unload-result", Kind::unloadResult, "unload returned 0"},
        FaultCase{"crash", "request-blocks", Kind::crash, "crashed ("},
        FaultCase{"crash", "request-blocks", Kind::crash, ") in request at step 2"},
        FaultCase{"hang", "request-blocks", Kind::hang,
                  "no answer within 2000 ms in request at step 2", "2000"},
        // The plug-in's own IDs.
        FaultCase{"own_id_crash", "own-ids", Kind::crash, "crashed (", "30000", "count"},
        FaultCase{"own_id_299", "own-ids", Kind::unknownStatus,
                  "GET count in UTF-8 with no references: the status line names "
                  "the unknown code 299",
                  "30000", "count"},
        // The deeper memory watch: reads and writes past a block, a read
        // after the free, a late second free, blocks had through
        // GetProcAddress.
        FaultCase{"read_past_count", "request-blocks", Kind::crash,
                  "in request at step 2 (request 1; \"GET PLUGIN/2.0\", ID version): the "
                  "plug-in read past the end "
                  "of the request block of request 1"},
        // On Windows the write reaches the page beyond the block: a crash.
        FaultCase{"write_past_answer", "request-blocks", Kind::writePastEnd,
                  "the plug-in wrote past the end of ", "30000", "", brokenPlugin, Kind::crash},
        FaultCase{"read_freed_request", "unknown-id", Kind::crash,
                  "in request at step 3 (request 2; "},
        FaultCase{"read_freed_request", "unknown-id", Kind::crash,
                  "the plug-in read the request block of request 1 after it was freed (in "
                  "request 1)"},
        FaultCase{"double_free_late", "random-session", Kind::doubleFree,
                  "request 250 (step 263): GlobalFree of the request block of "
                  "request 250 again: it was freed twice"},
        FaultCase{"proc_address_leak", "random-session", Kind::leak,
                  "the plug-in holds 800 more block(s) of 52428800 bytes"},
        // Sharper content judgement.
        FaultCase{"utf8_as_shift_jis", "charset-agreement", Kind::charsetDisagreement,
                  "GET greeting in Shift_JIS is answered", "30000", "greeting"},
        FaultCase{"leak_per_load", "repeated-cycles", Kind::leak,
                  "the plug-in holds more after every load and unload"},
        FaultCase{"leak_per_request", "random-session", Kind::leak,
                  "more block(s) of 51200 bytes after request 1000 than after request 200"},
        // Under Wine the overflow may end the child before it can tell a crash.
        FaultCase{"no_id_overflow", "malformed-requests", Kind::crash,
                  "in request at step 8 (request 7; \"\\x00\\xff\\x01\")", "30000", "",
                  brokenPlugin, Kind::noVerdict},
        FaultCase{"hang", "request-blocks", Kind::hang,
                  "in request at step 2 (request 1; \"GET PLUGIN/2.0\", ID version)", "2000"},
        // A verdict on standard output, and an exit with status 0, before any export is called.
        FaultCase{"forged_verdict", "exports", Kind::noVerdict,
                  "ended (exit status 0) without a verdict while the library was being opened",
                  "30000", "", hostilePlugin},
        FaultCase{"closes_and_sleeps", "request-blocks", Kind::hang,
                  "no answer within 2000 ms in request at step 2", "2000", "", hostilePlugin},
        FaultCase{"flood", "request-blocks", Kind::hang,
                  "no answer within 2000 ms in request at step 2", "2000", "", hostilePlugin},
        FaultCase{"escapes", "request-blocks", Kind::wrongReason,
                  "reason \"\\x1b[2K\\x1b[G\\x1b[1Arequest-blocks", "30000", "", hostilePlugin},
        FaultCase{"aborts", "request-blocks", Kind::crash, ABORTED, "30000", "", hostilePlugin},
        FaultCase{"load_fails", "load-twice", Kind::loadResult,
                  "the first load returned 0, not 1 (it reports that the plug-in could not start)",
                  "30000", "", hostilePlugin}),
    [](const auto& info) {
        return std::string(info.param.fault) + "_" + std::to_string(info.index);
    });

TEST(Validator, NamesAMissingExport) {
    const ProgramRun run =
        runVerbose({"check", "--include", "exports", builtLibrary(FAKE_PLUGIN_WITHOUT_UNLOAD)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("exports: fail: "));
    EXPECT_THAT(run.out, HasSubstr("lacks the export(s) unload"));
}

}  // namespace
}  // namespace chatterwick::tool
