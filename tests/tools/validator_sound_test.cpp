// What the validator must not take for faults: the habits of sound plug-ins
// pass, what only departs from the protocol fails strict alone, and the
// Chatterwick library passes every level.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "validator_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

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
        HabitCase{"worker_thread"}, HabitCase{"thread_stops_in_unload"}, HabitCase{"opening_block"},
        HabitCase{"global_size"}, HabitCase{"realloc_answer"}, HabitCase{"lock_request"},
        HabitCase{"slow", "", "load-directory,request-blocks,repeated-cycles"},
        HabitCase{"random_answer", "greeting varies by itself: not compared"},
        HabitCase{"version_in_request_charset"}, HabitCase{"uncalled_crash"},
        // A language runtime's own: the x87 control word a host's thread has.
        HabitCase{"x87_at_thread_start"},
        // A debug habit: its output away from the host's, which has none.
        HabitCase{"reopens_output", "load reopened standard error onto "},
        HabitCase{"ascii_as_utf8",
                  "note: the Charset line names \"UTF-8\" for a request in Shift_JIS (its bytes "
                  "follow UTF-8)"}),
    [](const auto& info) { return std::string(info.param.habit); });

// A version in the request's charset is the plug-in's choice: strict takes it too.
TEST(Validator, AVersionInTheRequestsCharsetPassesStrict) {
    const ProgramRun run = runVerbose({"check", "--level", "strict", "--id", "greeting",
                                       habitPlugin("version_in_request_charset")});
    EXPECT_EQ(run.status, 0) << run.out;
}

// What harms no host but departs from the protocol fails strict.
TEST(Validator, StrictFailsWhatStandardNotes) {
    for (const char* habit :
         {"no_version", "first_run", "uncalled_crash", "ascii_as_utf8", "reopens_output"}) {
        const ProgramRun run =
            runVerbose({"check", "--level", "strict", "--id", "greeting", habitPlugin(habit)});
        EXPECT_EQ(run.status, 1) << habit << "\n" << run.out;
    }
}

// Characters a charset lacks, which the framework writes as the charset's
// replacement: honest bytes, a note naming them, and no misread.
TEST(Validator, TextACharsetLacksIsANoteNamingIt) {
    const ProgramRun run = runToolProgram(
        {"check", "--id", "greeting,memo",
         builtLibrary(std::string("framework_plugin_honest_text") + BROKEN_PLUGIN_SUFFIX)});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Safe to install: yes, with ")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("[replaced-characters] in charset-agreement: ")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\"\xF0\x9F\x93\x9D\" not in Shift_JIS")) << run.out;
    EXPECT_THAT(run.out,
                HasSubstr(": written as the charset's replacement (first seen in GET greeting)"))
        << run.out;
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

}  // namespace
}  // namespace chatterwick::tool
