// chatterwick-host check, its command line and its files: the options
// before and after "check", a session file played as a check, the list of
// checks, nothing written outside the run's folder, and the usage errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "tools/common/json_text.h"
#include "validator_run.h"

namespace chatterwick::tool {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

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

// Writes to the system's temporary folder, replacing an older file. Each test uses a name of its
// own, so that tests run side by side do not overwrite each other's session. The returned text is
// also what the tool is expected to print in its messages.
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

// A crash inside the session is told at the session's line, not only as a
// step of the check.
TEST(Validator, NamesTheLineOfTheSessionsRequestThatCrashed) {
    const std::string session = sessionFile("chatterwick-validator-crash.txt",
                                            "load\n# the crash\nrequest\nID: version\nend\n");
    const ProgramRun run =
        runVerbose({"check", "--include", "session", "--session", session,
                    builtLibrary(std::string("broken_plugin_crash") + BROKEN_PLUGIN_SUFFIX)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("in request at " + session + ":3 (step 2, request 1; "))
        << run.out;
}

// The request a failing check reports in full, played after a load by the
// simulator, reaches the same failure: a crash on a request without the
// reference it needs, an answer without its zero.
struct ReplayCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> check;  // what selects the failing check
    const char* simulatorSays;
};

class Replayed : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replayed, FailingRequestsInTheSimulator) {
    const ReplayCase& c = GetParam();
    const std::string plugin = builtLibrary(std::string(c.fixture) + BROKEN_PLUGIN_SUFFIX);
    std::vector<std::string> arguments{"--json", "check"};
    arguments.insert(arguments.end(), c.check.begin(), c.check.end());
    arguments.push_back(plugin);
    const ProgramRun judged = runVerbose(arguments);
    EXPECT_EQ(judged.status, 1);
    std::string sent;
    for (const std::string& line : judged.outLines()) {
        const Json result = Json::parse(line, nullptr, false);
        if (result.is_object() && result.contains("sent")) {
            sent = result["sent"].get<std::string>();
            break;
        }
    }
    ASSERT_THAT(sent, HasSubstr("end\n")) << judged.out;
    const std::string session =
        sessionFile(std::string("chatterwick-replay-") + c.name, "load\n" + sent);
    const ProgramRun replayed = runToolProgram({"--plugin", plugin, session}, true);
    EXPECT_EQ(replayed.status, 1);
    EXPECT_THAT(replayed.out, HasSubstr(session + ":2: " + c.simulatorSays)) << replayed.out;

    // --record writes the check's calls up to the failure, and names the file.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string("chatterwick-record-") + c.name);
    std::filesystem::remove_all(folder);
    std::vector<std::string> recording{"check", "--record", hostkit::pathText(folder)};
    recording.insert(recording.end(), c.check.begin(), c.check.end());
    recording.push_back(plugin);
    const ProgramRun recorded = runVerbose(recording);
    const std::string file = hostkit::pathText(folder / (c.check[1] + ".session"));
    EXPECT_THAT(recorded.out, HasSubstr("(replayed by " + file + ")")) << recorded.out;
    const ProgramRun played = runToolProgram({"--plugin", plugin, file}, true);
    EXPECT_EQ(played.status, 1);
    EXPECT_THAT(played.out, HasSubstr(file + ":4: " + c.simulatorSays)) << played.out;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Validator, Replayed,
                         ::testing::Values(ReplayCase{"CrashOnAMissingReference",
                                                      "broken_plugin_own_id_crash",
                                                      {"--include", "own-ids", "--id", "count"},
                                                      "request: the plug-in crashed"},
                                           ReplayCase{
                                               "AnswerWithoutItsZero",
                                               "broken_plugin_no_zero",
                                               {"--include", "request-blocks"},
                                               "the response block is shorter than its count"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
                                    HasSubstr(std::string(", ID ") + c.id + ")")));
        // Below the kind (and the request it was shown by, in full), the IDs tried.
        EXPECT_THAT(lines, Contains(std::string("  tried 1 request ID found in the library (in ") +
                                    (WINDOWS ? ".rdata" : ".rodata") + " (single-byte)): " + c.id +
                                    "; give others with --id"))
            << run.out;
    }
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

// A usage error in the verdict's language: asked for with --lang, or as the
// user reads; --help stays the one usage text.
TEST(Validator, TellsUsageErrorsInJapanese) {
    const std::string missing = builtLibrary("no-such-plugin.library");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{missing},
         "chatterwick-host check: " + missing + " を確認できません: そのファイルはありません"},
        {{"--bogus", missing},
         "chatterwick-host: --bogus というオプションはありません（--help を参照）"},
        {{"--level", "high", missing},
         "chatterwick-host: --level に指定できるのは basic、standard、strict です"},
        {{"--include", "no-such-check", missing},
         "chatterwick-host check: no-such-check という名前の確認はありません（check --list "
         "を参照）"},
        {{"--seed", "many", missing}, "chatterwick-host: --seed には整数が必要です"},
        {{},
         "chatterwick-host: 確認するプラグインのライブラリを指定してください（check --help "
         "を参照）"},
    };
    for (const auto& [arguments, said] : cases) {
        std::vector<std::string> line = {"check", "--lang", "ja"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const ProgramRun run = runToolProgram(line, true);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_EQ(run.out, said + "\n");
    }
    const ProgramRun help = runToolProgram({"check", "--lang", "ja", "--help"});
    EXPECT_THAT(help.out, StartsWith("Usage: chatterwick-host check ")) << help.out;
#ifndef _WIN32
    const ProgramRun located =
        runToolProgram({"check", missing}, true, "env LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8");
    EXPECT_EQ(located.out, cases.front().second + "\n");
    const ProgramRun english = runToolProgram({"check", "--lang", "en", missing}, true,
                                              "env LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8");
    EXPECT_THAT(english.out, HasSubstr("cannot check " + missing + ": there is no such file"));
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

// A plug-in that keeps a file in the temporary folder at each load: each
// check gives it one of the run's own, so the verdict names the file (a
// note) and nothing is left in the user's temporary folder.
TEST(Validator, NamesTheFilesAPluginLeavesInItsTemporaryFolder) {
    const std::filesystem::path users =
        std::filesystem::temp_directory_path() / "chatterwick-plugin-cache.tmp";
    std::filesystem::remove(users);
    const ProgramRun run = runToolProgram({"check", habitPlugin("writes_temporary")});
    EXPECT_FALSE(std::filesystem::exists(users));
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "Safe to install: yes, with 1 note.");
    EXPECT_EQ(lines[1],
              "  note: it left files in its temporary folder (each check gave it one of its own, "
              "removed after the checks; in a host they would stay in your temporary folder):");
    EXPECT_EQ(lines[2], "    chatterwick-plugin-cache.tmp");
    const ProgramRun json = runToolProgram({"check", "--json", habitPlugin("writes_temporary")});
    EXPECT_THAT(json.out,
                HasSubstr("{\"temporary\":{\"files\":[\"chatterwick-plugin-cache.tmp\"]}}"));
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

// The files and folders under the paths, with their sizes: what a run may
// have written there.
std::vector<std::string> listing(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::string> found;
    for (const std::filesystem::path& root : roots) {
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
             !error && entry != std::filesystem::recursive_directory_iterator();
             entry.increment(error)) {
            std::error_code sizeError;
            const auto size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
            found.push_back(hostkit::pathText(entry->path()) + " " + std::to_string(size));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A session's load line names a folder of another machine, or of this one
// outside the run: the check loads the plug-in with the run's own, and
// writes nothing where the line says, nor beside the plug-in or in the
// caller's folder.
TEST(Validator, ASessionWritesNothingOutsideTheRunsFolder) {
    const std::filesystem::path caller =
        std::filesystem::temp_directory_path() / "chatterwick-validator-session";
    std::filesystem::remove_all(caller);
    const std::filesystem::path named = caller / "named-in-the-session";
    const std::filesystem::path own = caller / "own-folder";
    std::filesystem::create_directories(named);
    std::filesystem::create_directories(own);
    const std::filesystem::path lib = std::filesystem::path(habitPlugin("first_run"));
    std::filesystem::copy_file(lib, own / lib.filename());
    const std::filesystem::path session = caller / "steps.session";
    std::ofstream(session, std::ios::binary)
        << "load " << hostkit::pathText(named) << "/\nrequest\nID: version\nend\nunload\n";
    const std::vector<std::string> before = listing({caller});
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(caller);
    const ProgramRun run =
        runVerbose({"check", "--include", "session", "--session", hostkit::pathText(session),
                    hostkit::pathText(own / lib.filename())});
    std::filesystem::current_path(current);
    EXPECT_THAT(run.out, HasSubstr("session: pass")) << run.out;
    EXPECT_EQ(listing({caller}), before) << run.out;
    std::filesystem::remove_all(caller);
}

#ifndef _WIN32
// A build folder's link to headers elsewhere is no part of the plug-in's
// folder: not counted, not followed, and copied as a link; a link within
// the folder leads within the copy.
TEST(Validator, LinksInThePluginsFolderAreCopiedAsLinks) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "chatterwick-validator-links";
    std::filesystem::remove_all(root);
    const std::filesystem::path elsewhere = root / "headers";
    const std::filesystem::path own = root / "build";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(own);
    // 100 MB that take no room: a sparse file.
    std::ofstream(elsewhere / "big.bin", std::ios::binary).put('\0');
    std::filesystem::resize_file(elsewhere / "big.bin", std::uintmax_t{100} << 20);
    std::filesystem::create_directory_symlink(elsewhere, own / "include");
    std::filesystem::create_symlink(elsewhere / "big.bin", own / "big.bin");
    std::ofstream(own / "words.txt") << "hello";
    std::filesystem::create_symlink("words.txt", own / "alias.txt");
    const std::filesystem::path lib = std::filesystem::path(habitPlugin("sound"));
    std::filesystem::copy_file(lib, own / lib.filename());
    const ProgramRun run = runVerbose(
        {"check", "--include", "load-directory", "--keep", hostkit::pathText(own / lib.filename())},
        true);
    EXPECT_THAT(run.out, HasSubstr("load-directory: pass")) << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("holds more than 64 MB"))) << run.out;
    const std::string kept = "the run's folder is kept: ";
    const std::size_t at = run.out.find(kept);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::filesystem::path copy =
        std::filesystem::path(
            run.out.substr(at + kept.size(), run.out.find('\n', at) - at - kept.size())) /
        "plugin";
    EXPECT_TRUE(std::filesystem::is_symlink(copy / "include")) << copy;
    EXPECT_EQ(std::filesystem::read_symlink(copy / "include"), elsewhere);
    EXPECT_TRUE(std::filesystem::is_symlink(copy / "big.bin"));
    EXPECT_EQ(std::filesystem::read_symlink(copy / "alias.txt"), "words.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(copy / "words.txt"));
    std::filesystem::remove_all(copy.parent_path());
    std::filesystem::remove_all(root);
}
#endif

struct UsageCase {
    const char* name;
    // The whole command line, including the word check, since two cases are about what stands
    // before it.
    std::vector<std::string> arguments;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitWithTwo) {
    EXPECT_EQ(runVerbose(GetParam().arguments).status, 2);
}

// No library named x is needed: these command lines must be refused with 2 before the path is
// tried, whereas a plug-in that cannot be opened gives 1. The last two cases put something of the
// simulator's, a session or a plug-in, in front of check.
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
