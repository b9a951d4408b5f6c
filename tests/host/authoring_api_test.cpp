// The plug-in author's short ways, on a plug-in object as load makes it (the
// framework's handlers registered) and through the request pipeline: callables
// as handlers, Value answers, the further header lines, queued events and the
// failure observer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/plugin_lifetime.h"
#include "hostkit/request_text.h"
#include "platform/peer_api.h"
#include "protocol/failure_report.h"
#include "protocol/plugin.h"
#include "protocol/request_pipeline.h"

namespace chatterwick {
namespace {

std::string ask(std::string_view method, std::string_view id,
                std::vector<std::string> moreHeaders) {
    return hostkit::composeRequest({.method = std::string(method),
                                    .charset = "UTF-8",
                                    .id = std::string(id),
                                    .extraLines = std::move(moreHeaders)});
}

std::string notify(std::string_view id, std::vector<std::string> moreHeaders = {}) {
    return ask("NOTIFY", id, std::move(moreHeaders));
}

std::string get(std::string_view id) {
    return ask("GET", id, {});
}

// The tests compare whole answers, so the order of the header lines and the closing empty line
// count as well.
constexpr std::string_view NO_CONTENT = "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n";
constexpr std::string_view INTERNAL_ERROR =
    "PLUGIN/2.0 500 Internal Server Error\r\nCharset: UTF-8\r\n\r\n";
constexpr std::string_view BAD_REQUEST = "PLUGIN/2.0 400 Bad Request\r\nCharset: UTF-8\r\n\r\n";

// A plug-in object started with the definition's handlers, as load does.
class AuthoringApi : public ::testing::Test {
  protected:
    // Replaces the whole plug-in object, so anything a test sets on it, such as the failure
    // observer, has to be set after this call.
    void start(std::span<const HandlerRegistration> handlers) {
        currentContext() = createPluginContext();
        ASSERT_TRUE(startPlugin(PluginDefinition{u"Test/1.0", handlers}));
    }
    // The object is reached through currentContext() and not held by the fixture, so without the
    // reset its handlers, queue and observer would still be there after the test.
    void TearDown() override { currentContext().reset(); }
};

TEST_F(AuthoringApi, AHandlerMayBeALambdaThatKeepsItsOwnState) {
    int count = 0;
    const HandlerRegistration handlers[] = {
        {u"count",
         [&count](PluginContext&, Request&, Response& response) {
             // The count goes up before it is written, so the first answer is 1. One unit holds
             // one digit, which is enough up to 9.
             setValue(response, std::u16string(1, static_cast<char16_t>(u'0' + ++count)));
         }},
    };
    start(handlers);
    EXPECT_EQ(processRequest(get("count")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: 1\r\n\r\n");
    EXPECT_EQ(processRequest(get("count")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: 2\r\n\r\n");
    // The lambda captured count by reference, so the test's own variable shows both calls.
    EXPECT_EQ(count, 2);
}

TEST_F(AuthoringApi, SetValueAnswersOkAndReplacesAnEarlierValue) {
    const HandlerRegistration handlers[] = {
        {u"twice",
         [](PluginContext&, Request&, Response& response) {
             // Set only to be overwritten: setValue has to turn the refusal into 200, yet leave
             // the unrelated header line in place.
             response.status = STATUS_BAD_REQUEST;
             response.extraHeaders.push_back({u"Other", u"o"});
             setValue(response, u"first");
             setValue(response, u"second\r\nline");
         }},
    };
    start(handlers);
    // The line break inside the value arrives as the single byte 01, so it cannot start a new
    // header line. The escape ends before the l because that is no hex digit; a letter from a to f
    // there would be read as part of it.
    EXPECT_EQ(processRequest(get("twice")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nOther: o\r\nValue: second\x01line\r\n\r\n");
}

TEST_F(AuthoringApi, AHandlerReadsTheFurtherHeaderLinesByName) {
    std::vector<HeaderLine> seen;
    std::optional<std::u16string> level;
    std::optional<std::u16string> missing;
    const HandlerRegistration handlers[] = {
        {u"OnLook",
         [&](PluginContext&, Request& request, Response&) {
             seen = request.extraHeaders;
             level = headerValue(request, u"securitylevel");
             missing = headerValue(request, u"Sender");
         }},
    };
    start(handlers);
    EXPECT_EQ(processRequest(notify("OnLook", {"Sender: host", "SecurityLevel: local",
                                               "Status: talking", "SECURITYLEVEL: external"})),
              NO_CONTENT);
    EXPECT_THAT(seen, ::testing::ElementsAre(HeaderLine{u"SecurityLevel", u"local"},
                                             HeaderLine{u"Status", u"talking"},
                                             HeaderLine{u"SECURITYLEVEL", u"external"}));
    EXPECT_EQ(level, u"local");
    EXPECT_EQ(missing, std::nullopt);
}

// The framework hands out the oldest event before the plug-in's own
// OnSecondChange handler runs, so an event queued there waits for the next.
TEST_F(AuthoringApi, AnEventQueuedOnSecondChangeIsAnsweredAtTheNextOne) {
    int seconds = 0;
    const HandlerRegistration handlers[] = {
        {u"OnSecondChange",
         [&seconds](PluginContext& context, Request&, Response&) {
             ++seconds;
             // The handler leaves the response alone, so an event that the framework has already
             // put there is still answered.
             queueEvent(context, u"OnTick", {u"tick " + std::u16string(1, u'0' + seconds)});
         }},
    };
    start(handlers);
    // The queue is still empty when the framework looks, hence 204; tick 1 is queued afterwards.
    // The second request hands out tick 1 and queues tick 2, the third hands out tick 2 and queues
    // tick 3.
    EXPECT_EQ(processRequest(notify("OnSecondChange")), NO_CONTENT);
    EXPECT_EQ(processRequest(notify("OnSecondChange")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: tick 1\r\nEvent: OnTick\r\n\r\n");
    EXPECT_EQ(processRequest(notify("OnSecondChange")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: tick 2\r\nEvent: OnTick\r\n\r\n");
    // What remains is tick 3.
    EXPECT_EQ(currentContext()->pendingEvents.size(), 1u);
}

// What the observer was told, reduced to plain values that can be compared after the exception is
// gone.
struct Observed {
    std::string what;
    std::int32_t status = 0;
};

// An exception_ptr can be examined only by throwing it again; the second catch takes what does not
// derive from std::exception, such as the number 42.
Observed observedOf(const std::exception_ptr& thrown, std::int32_t status) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& failure) {
        return {failure.what(), status};
    } catch (...) {
        return {"not an exception", status};
    }
}

void throwRuntimeError(PluginContext&, Request&, Response&) {
    throw std::runtime_error("boom");
}
// RequestRejected is itself a std::runtime_error, so this handler gets 400 instead of 500 only if
// the rejection is told apart by its own type.
void rejectRequest(PluginContext&, Request&, Response&) {
    throw RequestRejected("unfit");
}
void throwNumber(PluginContext&, Request&, Response&) {
    throw 42;
}

const HandlerRegistration FAILING_HANDLERS[] = {
    {u"OnThrow", throwRuntimeError},
    {u"OnReject", rejectRequest},
    {u"OnNumber", throwNumber},
};

struct FailureCase {
    std::string_view id;
    std::string_view answer;
    // An empty text means that the wording is not compared, only the status.
    Observed observed;
};

const FailureCase FAILURE_CASES[] = {
    {"OnThrow", INTERNAL_ERROR, {"boom", 500}},
    {"OnReject", BAD_REQUEST, {"unfit", 400}},
    {"OnNumber", INTERNAL_ERROR, {"not an exception", 500}},
    // Reference0 is no number: the framework's own handler rejects the boot.
    {"OnGhostBoot", BAD_REQUEST, {"", 400}},
};

TEST_F(AuthoringApi, WithoutAnObserverAFailureIsAnsweredAndNothingElse) {
    start(FAILING_HANDLERS);
    for (const FailureCase& failure : FAILURE_CASES) {
        EXPECT_EQ(processRequest(notify(failure.id, {"Reference0: x", "Reference3: k"})),
                  failure.answer)
            << failure.id;
    }
}

TEST_F(AuthoringApi, TheFailureObserverSeesWhatWasThrownAndTheStatusItBecame) {
    start(FAILING_HANDLERS);
    std::vector<Observed> observed;
    currentContext()->failureObserver = [&observed](const std::exception_ptr& thrown,
                                                    std::int32_t status) {
        observed.push_back(observedOf(thrown, status));
    };
    for (const FailureCase& failure : FAILURE_CASES) {
        SCOPED_TRACE(failure.id);
        observed.clear();
        EXPECT_EQ(processRequest(notify(failure.id, {"Reference0: x", "Reference3: k"})),
                  failure.answer);
        ASSERT_EQ(observed.size(), 1u);
        if (!failure.observed.what.empty()) {
            EXPECT_EQ(observed[0].what, failure.observed.what);
        }
        EXPECT_EQ(observed[0].status, failure.observed.status);
    }
    observed.clear();
    EXPECT_EQ(processRequest(notify("OnSecondChange")), NO_CONTENT);
    EXPECT_TRUE(observed.empty());  // only failures are told
}

TEST_F(AuthoringApi, AnObserverThatFailsChangesNoAnswer) {
    start(FAILING_HANDLERS);
    currentContext()->failureObserver = [](const std::exception_ptr&, std::int32_t) {
        throw std::runtime_error("the observer's own");
    };
    EXPECT_EQ(processRequest(notify("OnThrow")), INTERNAL_ERROR);
    EXPECT_EQ(processRequest(notify("OnReject")), BAD_REQUEST);
}

// The report of each failure on the debug output, where a debugger (and the
// host simulator) reads it; the stand-in's listener plays the debugger.
#ifndef _WIN32
std::vector<std::u16string> debugOutput;

void heard(const char16_t* text) {
    debugOutput.emplace_back(text);
}

TEST_F(AuthoringApi, EachFailureIsReportedOnTheDebugOutput) {
    start(FAILING_HANDLERS);
    platform::listenToDebugOutput(&heard);
    const std::u16string expected[] = {
        u"PLUGIN/2.0 failure 500: boom",
        u"PLUGIN/2.0 failure 400: unfit",
        u"PLUGIN/2.0 failure 500: something that is no std::exception was thrown",
        u"PLUGIN/2.0 failure 400: Reference0 holds a piece that is not a number",
    };
    for (std::size_t i = 0; i < std::size(FAILURE_CASES); ++i) {
        SCOPED_TRACE(FAILURE_CASES[i].id);
        debugOutput.clear();
        EXPECT_EQ(processRequest(notify(FAILURE_CASES[i].id, {"Reference0: x", "Reference3: k"})),
                  FAILURE_CASES[i].answer);
        ASSERT_EQ(debugOutput.size(), 1u);
        EXPECT_EQ(debugOutput[0], expected[i]);
        const auto read = readFailureReport(debugOutput[0]);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->status, FAILURE_CASES[i].observed.status);
    }
    debugOutput.clear();
    EXPECT_EQ(processRequest(notify("OnSecondChange")), NO_CONTENT);
    EXPECT_TRUE(debugOutput.empty()) << "only failures are reported";
    platform::listenToDebugOutput(nullptr);
}
#endif

TEST(FailureReports, AreReadBackOnlyInTheirForm) {
    EXPECT_FALSE(readFailureReport(u"some other debug text"));
    EXPECT_FALSE(readFailureReport(u"PLUGIN/2.0 failure : x")) << "no status";
    EXPECT_FALSE(readFailureReport(u"PLUGIN/2.0 failure 500 x")) << "no colon";
    const auto read = readFailureReport(u"PLUGIN/2.0 failure 500: a: b");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 500);
    EXPECT_EQ(read->words, u"a: b");
    const std::string longWords(5000, 'w');
    const std::u16string report =
        failureReport(500, std::make_exception_ptr(std::runtime_error(longWords)));
    EXPECT_EQ(readFailureReport(report)->words.size(), 1024u) << "cut to a bound";
}

// ---- a file in the plug-in's own folder ----

struct FolderCase {
    const char* name;
    std::u16string directory;
    std::u16string file;
    std::u8string expected;  // the path's text
};

class PluginFilePaths : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PluginFilePaths, JoinTheFolderAndTheName) {
    const FolderCase& c = GetParam();
    PluginContext context;
    context.pluginDirectory = c.directory;
    EXPECT_EQ(pluginFilePath(context, c.file).u8string(), c.expected);
}

#ifdef _WIN32
#define SEPARATOR "\\"
#else
#define SEPARATOR "/"
#endif

INSTANTIATE_TEST_SUITE_P(
    Folder, PluginFilePaths,
    ::testing::Values(FolderCase{"AsTheHostGivesIt", u"C:\\host\\plugin\\memo\\", u"memo.txt",
                                 u8"C:\\host\\plugin\\memo\\memo.txt"},
                      FolderCase{"WithASlashAtItsEnd", u"/srv/memo/", u"memo.txt",
                                 u8"/srv/memo/memo.txt"},
                      FolderCase{"WithoutASeparator", u"/srv/memo", u"memo.txt",
                                 u8"/srv/memo" SEPARATOR "memo.txt"},
                      FolderCase{"JapaneseInBoth", u"C:\\ホスト\\メモ\\", u"一覧.txt",
                                 u8"C:\\ホスト\\メモ\\一覧.txt"},
                      FolderCase{"ANullBlocksEmptyDirectory", u"", u"memo.txt", u8"memo.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Written and read back through the path, in a folder that no single-byte
// code page holds: the platform opens it wide (Windows) or as UTF-8 (Linux).
TEST(PluginFilePaths, OpenAFileInAFolderNamedInJapanese) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / std::filesystem::path(u"プラグイン メモ");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PluginContext context;
    context.pluginDirectory = folder.u16string();
    std::ofstream(pluginFilePath(context, u"一覧.txt")) << "kept";
    std::ifstream in(folder / std::filesystem::path(u"一覧.txt"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    in.close();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace chatterwick
