// Hostile requests through the exports: huge, deep, with numbers at the edge,
// with bytes that decode to nothing sensible. Each gets a well-formed answer,
// leaves the plug-in consistent, and needs storage within a small multiple of
// its own size (counted by the test's allocator; the time and the resident
// memory they take are measured by scripts/hostile_input_rss.sh).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "host_calls.h"
#include "hostile_inputs.h"
#include "hostkit/answer_reader.h"
#include "hostkit/messenger_windows.h"
#include "protocol/codepage_support.h"

namespace chatterwick::robustness {
namespace {

using hostkit::MessengerWindows;
using hostkit::statusOnlyAnswer;
using hostkit::StatusText;
using hostkit::WindowKind;

// Counted here are the library's own allocations (the host's block is not
// one of them): the request's copy, the lower-cased copy and the decoded text,
// then the parsed values with what a handler keeps of them. The most is taken
// by a Reference0 of one-digit numbers, held as text and as values, and the
// values copied once more for the publication: six bytes per request byte.
// Beside that, a short request may fill the reference list up to its highest
// number (65536 texts), and installedplugin makes a pair of texts of each
// (6 MiB on 64-bit).
constexpr std::int64_t STORAGE_BESIDE = 8 << 20;

class HostileInput : public ::testing::TestWithParam<HostileCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(windows_.open(WindowKind::messenger));
        ASSERT_TRUE(loadPlugin());
    }
    void TearDown() override {
        EXPECT_TRUE(unloadPlugin());
        windows_.closeAll();
    }

    MessengerWindows windows_;
};

TEST_P(HostileInput, IsAnsweredWithinBoundedStorage) {
    const HostileCase& hostile = GetParam();
    if (hostile.codePage != 0) {
        CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(hostile.codePage);
    }
    for (const std::string& request : hostile.setup()) {
        ASSERT_TRUE(askPlugin(request).has_value());
    }
    windows_.takeReceived();

    const std::string request = hostile.request();
    resetPeak();
    const std::int64_t liveBefore = heapFigures().liveBytes;
    const std::optional<std::string> answer = askPlugin(request);
    const std::int64_t storage = heapFigures().peakBytes - liveBefore;
    // The figures, for --gtest_output=xml to collect.
    RecordProperty("request_bytes", std::to_string(request.size()));
    RecordProperty("storage_bytes", std::to_string(storage));

    ASSERT_TRUE(answer.has_value());
    const hostkit::AnswerRead read = hostkit::readWritersAnswer(request, *answer);
    EXPECT_EQ(read.fault, std::nullopt) << hostkit::faultName(read.fault->kind);
    EXPECT_EQ(read.answer.status, hostile.status);
    EXPECT_LE(storage,
              PEAK_PER_REQUEST_BYTE * static_cast<std::int64_t>(request.size()) + STORAGE_BESIDE)
        << "request of " << request.size() << " bytes";
    for (const auto& message : windows_.takeReceived()) {
        StatusText text;
        EXPECT_EQ(hostkit::statusProblem(message, text), std::nullopt);
        EXPECT_EQ(text.items, hostkit::expectedItems(currentContext()->ghosts, talkTexts()));
    }
    EXPECT_TRUE(hostile.stateHolds(*currentContext(), hostile.size));
    // Still in service.
    EXPECT_EQ(askPlugin(requestText("GET", "UTF-8", "version")),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(, HostileInput, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return info.param.name; });

// Every boot and exit publishes the whole list (and copies it for the
// publication): n ghosts cost O(n^2), the protocol's own price. Unoptimised
// builds run a fifth of the ten thousand, which scripts/hostile_input_rss.sh
// measures in full.
#ifdef NDEBUG
constexpr std::size_t GHOSTS_IN_TEST = MANY_GHOSTS;
#else
constexpr std::size_t GHOSTS_IN_TEST = MANY_GHOSTS / 5;
#endif

// Many ghosts booted, then each one's exit: every exit publishes the list
// that remains.
TEST(HostileSequence, ManyGhostsExitOneByOne) {
    MessengerWindows windows;
    ASSERT_TRUE(windows.open(WindowKind::messenger));
    ASSERT_TRUE(loadPlugin());
    const std::vector<std::string> boots = manyGhostBoots(GHOSTS_IN_TEST);
    for (const std::string& boot : boots) {
        ASSERT_EQ(askPlugin(boot), statusOnlyAnswer(SHIFT_JIS, 204));
        windows.takeReceived();
    }
    ASSERT_EQ(currentContext()->ghosts.size(), GHOSTS_IN_TEST);
    for (const std::string& exit : manyGhostExits(GHOSTS_IN_TEST)) {
        ASSERT_EQ(askPlugin(exit), statusOnlyAnswer(SHIFT_JIS, 204));
        ASSERT_EQ(windows.takeReceived().size(), 1u);
    }
    EXPECT_TRUE(currentContext()->ghosts.empty());
    EXPECT_TRUE(unloadPlugin());
}

}  // namespace
}  // namespace chatterwick::robustness
