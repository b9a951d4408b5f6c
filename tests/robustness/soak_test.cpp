// Many mixed requests against two messenger windows (boots, exits, updates,
// talk texts, inventory lists, second changes, version), in every charset:
// every answer as expected, every status text well formed, and the heap at
// the end exactly as it was after the first thousand requests. The count is
// CHATTERWICK_SOAK_REQUESTS (a multiple of the cycle's length), 10^5 unless
// set; the long soak is CHATTERWICK_SOAK_REQUESTS=1000000.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "host_calls.h"
#include "hostkit/answer_reader.h"
#include "hostkit/messenger_windows.h"
#include "protocol/codepage_support.h"

namespace chatterwick::robustness {
namespace {

using hostkit::MessengerWindows;
using hostkit::statusOnlyAnswer;
using hostkit::StatusText;
using hostkit::WindowKind;

constexpr std::size_t DEFAULT_REQUESTS = 100'000;
constexpr std::size_t SETTLING_REQUESTS = 1'000;

std::size_t requestCount() {
    const char* const setting = std::getenv("CHATTERWICK_SOAK_REQUESTS");
    // Text that does not start with a number gives 0, which the test then rejects through its
    // ASSERT_GT instead of passing without work.
    return setting != nullptr ? std::strtoull(setting, nullptr, 10) : DEFAULT_REQUESTS;
}

struct Step {
    std::string request;
    std::string answer;
    // Whether the request makes the plug-in send its status: if so, each of the two windows must
    // receive one message, otherwise none.
    bool publishes;
};

// One cycle leaves the plug-in as it found it, but for the talk texts and the
// inventory lists, which the next cycle sets to the same values again.
std::vector<Step> cycle(CharsetIndex index, std::string_view charset) {
    const std::string noContent = statusOnlyAnswer(index, 204);
    auto ghost = [&](std::string_view id, const std::string& key, const std::string& name) {
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and the 2 would become part of it. The inventory step below splits its literals
        // for the same reason.
        return Step{requestText("NOTIFY", charset, id,
                                {"1\x01"
                                 "2",
                                 name, "shell", key, ""}),
                    noContent, true};
    };
    auto report = [&](std::string_view id, std::vector<std::string> references) {
        return Step{requestText("NOTIFY", charset, id, std::move(references)), noContent, false};
    };
    std::vector<Step> steps;
    for (const std::string key : {"g0", "g1", "g2", "g3"}) {
        steps.push_back(ghost("OnGhostBoot", key, "Ghost " + key));
    }
    steps.push_back(
        {requestText("NOTIFY", charset, "OnSetOriginalText", {"g1", "talking"}), noContent, true});
    steps.push_back({requestText("NOTIFY", charset, "OnSetOriginalText", {"g2", "quiet", "x"}),
                     noContent, true});
    steps.push_back(ghost("OnGhostInfoUpdate", "g0", "Renamed"));
    // The ghost g9 was never booted, yet the update is expected to publish, and it adds the ghost.
    // That is why the exits at the end name five keys although only four were booted.
    steps.push_back(ghost("OnGhostInfoUpdate", "g9", "Newcomer"));
    steps.push_back(report("installedplugin", {"Chatterwick\x01"
                                               "1",
                                               "Other\x01"
                                               "2"}));
    steps.push_back(report("ghostpathlist", {"C:\\ghost\\a\\", "C:\\ghost\\b\\"}));
    steps.push_back(report("balloonpathlist", {"C:\\balloon\\"}));
    steps.push_back(report("headlinepathlist", {}));
    steps.push_back(report("pluginpathlist", {"C:\\plugin\\chatterwick\\"}));
    steps.push_back(report("OnSecondChange", {"0", "1"}));
    // The answer is in UTF-8 whatever charset the request used, so one literal serves all cycles.
    steps.push_back({requestText("GET", charset, "version"),
                     "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n",
                     false});
    steps.push_back({requestText("NOTIFY", charset, "OnSetOriginalText", {"g1"}), noContent, true});
    for (const std::string key : {"g0", "g1", "g2", "g3", "g9"}) {
        steps.push_back(ghost("OnGhostExit", key, ""));
    }
    return steps;
}

TEST(Soak, MixedRequestsLeaveNothingBehind) {
    std::vector<std::vector<Step>> cycles;
    cycles.push_back(cycle(SHIFT_JIS, "Shift_JIS"));
    if (testing::platformHasCodePage(50220)) {  // Wine 8 has none
        cycles.push_back(cycle(ISO_2022_JP, "ISO-2022-JP"));
    }
    cycles.push_back(cycle(EUC_JP, "EUC-JP"));
    cycles.push_back(cycle(UTF_8, "UTF-8"));
    // A cycle has 21 steps, so four charsets give 84 requests a round and three give 63. The
    // product relies on the cycles being equally long.
    const std::size_t cycleLength = cycles[0].size() * cycles.size();
    // Rounding down to whole rounds ends the run with no ghost left: 100,000 becomes 99,960 at 84
    // a round. The settling point is rounded up instead, to 1,008 at either length.
    const std::size_t total = requestCount() / cycleLength * cycleLength;
    const std::size_t settled = (SETTLING_REQUESTS / cycleLength + 1) * cycleLength;
    // With an equal or smaller total, the figures would be compared with themselves or never be
    // taken.
    ASSERT_GT(total, settled);

    MessengerWindows windows;
    ASSERT_TRUE(windows.open(WindowKind::messenger));
    ASSERT_TRUE(windows.open(WindowKind::messengerLonger));
    ASSERT_TRUE(loadPlugin());

    HeapFigures afterSettling;
    std::size_t failures = 0;
    // The count advances once per request inside the loops. The limit on failures is tested only
    // between rounds, so a bad round still runs to its end and may report more than ten.
    for (std::size_t done = 0; done < total && failures < 10;) {
        for (const auto& steps : cycles) {
            for (const Step& step : steps) {
                const auto answer = askPlugin(step.request);
                // Messages are taken after each request, so that a late or surplus one counts
                // against the step that caused it.
                const auto received = windows.takeReceived();
                bool fine = answer == step.answer && received.size() == (step.publishes ? 2u : 0u);
                for (const auto& message : received) {
                    StatusText text;
                    fine = fine && !hostkit::statusProblem(message, text) && text.switchedOn;
                }
                if (!fine) {
                    ADD_FAILURE() << "request " << done << ":\n" << step.request;
                    ++failures;
                }
                ++done;
            }
        }
        // Both numbers are multiples of the round, so equality is met exactly once, at the same
        // point of a round as the final measurement.
        if (done == settled) {
            afterSettling = heapFigures();
        }
    }
    // Measured before the plug-in is unloaded, because the earlier figures were also taken with it
    // loaded.
    const HeapFigures atEnd = heapFigures();
    EXPECT_EQ(atEnd.liveBlocks, afterSettling.liveBlocks);
    EXPECT_EQ(atEnd.liveBytes, afterSettling.liveBytes);
    EXPECT_TRUE(currentContext()->ghosts.empty());
    EXPECT_TRUE(unloadPlugin());
}

}  // namespace
}  // namespace chatterwick::robustness
