// Storage that runs out at every allocation, in turn, of a whole request of
// each ID, of load and of unload: the host gets the pipeline's 500 or no
// block at all, never a crash; nothing leaks; what the plug-in keeps is
// either as before the call or as the call would have left it; and the next
// request is answered as usual.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "host_calls.h"
#include "hostkit/answer_reader.h"
#include "hostkit/messenger_windows.h"
#include "protocol/codepage_support.h"
#include "state/pending_events.h"

namespace chatterwick::robustness {
namespace {

using hostkit::MessengerWindows;
using hostkit::statusOnlyAnswer;
using hostkit::StatusText;
using hostkit::WindowKind;

const std::string VERSION = requestText("GET", "UTF-8", "version");
const std::string VERSION_ANSWER =
    "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n";

std::string ghostEvent(std::string_view id, std::string_view name, std::string_view key,
                       std::string reference0 =
                           "1\x01"
                           "2") {
    return requestText("NOTIFY", "Shift_JIS", id,
                       {std::move(reference0), std::string(name), "shell", std::string(key), ""});
}

// A plug-in with two ghosts, a talk text, inventory lists and a queued event.
void setUpPlugin() {
    ASSERT_TRUE(loadPlugin());
    for (const std::string& request :
         {ghostEvent("OnGhostBoot", "Ann", "a"), ghostEvent("OnGhostBoot", "Bee", "b"),
          requestText("NOTIFY", "UTF-8", "OnSetOriginalText", {"a", "hello"}),
          requestText("NOTIFY", "UTF-8", "ghostpathlist", {"C:\\one\\", "C:\\two\\", "C:\\3\\"}),
          requestText("NOTIFY", "UTF-8", "installedplugin", {"x\x01y", "z"})}) {
        ASSERT_TRUE(askPlugin(request).has_value());
    }
    queuePendingEvent(*currentContext(), {u"OnQueued", {u"first", u"second\r\nline"}});
}

struct Scenario {
    const char* name;
    std::string request;
};

std::vector<Scenario> scenarios() {
    return {
        {"boot", ghostEvent("OnGhostBoot", "Cid", "c")},
        {"update of a listed ghost", ghostEvent("OnGhostInfoUpdate", "Ann Two", "a", "3")},
        {"update of a new ghost", ghostEvent("OnGhostInfoUpdate", "Dee", "d")},
        {"exit", ghostEvent("OnGhostExit", "Ann", "a")},
        {"refused boot", ghostEvent("OnGhostBoot", "Bad", "e", "1\x01x")},
        {"talk text",
         requestText("NOTIFY", "EUC-JP", "OnSetOriginalText", {"b", "much longer text"})},
        {"cleared talk text", requestText("NOTIFY", "UTF-8", "OnSetOriginalText", {"a"})},
        {"talk text without references", requestText("NOTIFY", "UTF-8", "OnSetOriginalText")},
        {"second change", requestText("GET", "ISO-2022-JP", "OnSecondChange")},
        {"version", VERSION},
        {"installedplugin",
         requestText("NOTIFY", "UTF-8", "installedplugin", {"p\x01q", "r\x01s"})},
        {"ghostpathlist", requestText("NOTIFY", "UTF-8", "ghostpathlist",
                                      {"D:\\a-longer-path\\", "E:\\another-longer-path\\"})},
        {"balloonpathlist",
         requestText("NOTIFY", "UTF-8", "balloonpathlist", {"B:\\", "", "C:\\"})},
        {"headlinepathlist", requestText("NOTIFY", "UTF-8", "headlinepathlist", {"H:\\"})},
        {"pluginpathlist", requestText("NOTIFY", "UTF-8", "pluginpathlist")},
        {"unknown ID", requestText("GET", "UTF-8", "OnUnknown", {"x"})},
        {"bad method", requestText("POST", "UTF-8", "OnGhostBoot", {"1"})},
        {"not a request", "HELLO\r\n\r\n"},
    };
}

class AllocationFailure : public ::testing::TestWithParam<FailureMode> {
  protected:
    static void SetUpTestSuite() {
        // Windows stay open across the trials: their table's storage is not
        // what is measured.
        ASSERT_TRUE(windows().open(WindowKind::messenger));
        ASSERT_TRUE(windows().open(WindowKind::messengerLonger));
        // The first load makes what lives as long as the process.
        ASSERT_TRUE(loadPlugin());
        ASSERT_TRUE(unloadPlugin());
        windows().takeReceived();
    }
    static void TearDownTestSuite() { windows().closeAll(); }

    static MessengerWindows& windows() {
        static MessengerWindows open;
        return open;
    }

    // Each status text that reached a window during the failing call has the
    // fixed form, and no window got more than one.
    static void expectPublicationsWellFormed() {
        const auto received = windows().takeReceived();
        EXPECT_LE(received.size(), 2u);
        for (const auto& message : received) {
            StatusText text;
            EXPECT_EQ(hostkit::statusProblem(message, text), std::nullopt);
        }
    }

    // The plug-in still answers and still records.
    static void expectPluginWorks() {
        EXPECT_EQ(askPlugin(VERSION), VERSION_ANSWER);
        EXPECT_EQ(askPlugin(ghostEvent("OnGhostBoot", "Eve", "e")),
                  statusOnlyAnswer(SHIFT_JIS, 204));
        ASSERT_NE(currentContext(), nullptr);
        EXPECT_EQ(currentContext()->ghosts.back().displayText, u"Eve");
    }

    // Runs the call with the n-th allocation failing; says whether it did.
    bool failAt(std::uint64_t n, const std::function<void()>& call) {
        armFailure(n, GetParam());
        call();
        return disarmFailure();
    }

    // Runs the trial for n = 1, 2, ... until the failure is no longer
    // reached, each from and back to the same heap: nothing may leak.
    static void forEveryAllocation(const std::function<bool(std::uint64_t)>& trial) {
        bool reached = true;
        for (std::uint64_t n = 1; reached; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            const HeapFigures start = heapFigures();
            reached = trial(n);
            const HeapFigures end = heapFigures();
            ASSERT_EQ(end.liveBlocks, start.liveBlocks);
            ASSERT_EQ(end.liveBytes, start.liveBytes);
        }
    }

    bool failRequest(std::uint64_t n, const Scenario& scenario,
                     const std::optional<std::string>& normalAnswer, const PluginPicture& after) {
        setUpPlugin();
        windows().takeReceived();
        const PluginPicture before = pictureOfPlugin();
        HGLOBAL answerBlock = nullptr;
        std::int32_t count = 0;
        const bool reached = failAt(n, [&] { answerBlock = sendRequest(scenario.request, count); });
        const std::optional<std::string> answer = takeAnswer(answerBlock, count);

        if (reached) {
            // When not even the charset could be found (its lower-cased copy
            // is the first thing a request allocates), or the block could not
            // be copied at all, the 500 is in the default charset. Storage
            // that fails only once leaves room for that answer: no block is
            // given only when even it cannot be had.
            EXPECT_TRUE(answer.has_value() || GetParam() == FailureMode::fromThenOn);
            EXPECT_TRUE(!answer || answer == normalAnswer ||
                        *answer == statusOnlyAnswer(detectCharset(scenario.request), 500) ||
                        *answer == statusOnlyAnswer(SHIFT_JIS, 500))
                << (answer ? *answer : "");
        } else {
            EXPECT_EQ(answer, normalAnswer);
        }
        const PluginPicture picture = pictureOfPlugin();
        EXPECT_TRUE(picture == before || picture == after);
        expectPublicationsWellFormed();
        expectPluginWorks();
        EXPECT_TRUE(unloadPlugin());
        windows().takeReceived();
        return reached;
    }

    bool failLoad(std::uint64_t n, bool replacing) {
        if (replacing) {
            setUpPlugin();
        }
        windows().takeReceived();
        bool started = false;
        const bool reached = failAt(n, [&] { started = loadPlugin(); });

        EXPECT_TRUE(started || reached);
        if (started) {
            PluginPicture fresh;
            fresh.loaded = true;
            fresh.pathLists.resize(4);
            EXPECT_TRUE(pictureOfPlugin() == fresh);
        } else {
            // Whichever step failed, the old plug-in has ended, and one that could not be set up
            // completely does not run at all.
            EXPECT_EQ(currentContext(), nullptr);
            EXPECT_EQ(askPlugin(VERSION), statusOnlyAnswer(UTF_8, 503));
            EXPECT_EQ(pictureOfPlugin().talkTexts, TalkTextTable{});
        }
        expectPublicationsWellFormed();
        EXPECT_TRUE(loadPlugin());
        expectPluginWorks();
        EXPECT_TRUE(unloadPlugin());
        windows().takeReceived();
        return reached;
    }

    bool failUnload(std::uint64_t n) {
        setUpPlugin();
        windows().takeReceived();
        bool ended = false;
        const bool reached = failAt(n, [&] { ended = unloadPlugin(); });

        EXPECT_TRUE(ended || reached);
        // The plug-in ends all the same, switched-off status or not.
        EXPECT_EQ(currentContext(), nullptr);
        EXPECT_EQ(pictureOfPlugin().talkTexts, TalkTextTable{});
        expectPublicationsWellFormed();
        EXPECT_TRUE(unloadPlugin());
        return reached;
    }
};

TEST_P(AllocationFailure, EveryRequestOfEveryId) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        if (detectCharset(scenario.request) == ISO_2022_JP &&
            !testing::platformHasCodePage(50220)) {
            continue;  // Wine 8 has no such code page
        }
        setUpPlugin();
        const std::optional<std::string> normalAnswer = askPlugin(scenario.request);
        const PluginPicture after = pictureOfPlugin();
        ASSERT_TRUE(unloadPlugin());
        windows().takeReceived();
        forEveryAllocation(
            [&](std::uint64_t n) { return failRequest(n, scenario, normalAnswer, after); });
    }
}

TEST_P(AllocationFailure, Load) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over a running plug-in" : "the first load");
        forEveryAllocation([&](std::uint64_t n) { return failLoad(n, replacing); });
    }
}

TEST_P(AllocationFailure, Unload) {
    forEveryAllocation([&](std::uint64_t n) { return failUnload(n); });
}

INSTANTIATE_TEST_SUITE_P(, AllocationFailure,
                         ::testing::Values(FailureMode::once, FailureMode::fromThenOn),
                         [](const auto& info) {
                             return info.param == FailureMode::once ? "Once" : "FromThenOn";
                         });

}  // namespace
}  // namespace chatterwick::robustness
