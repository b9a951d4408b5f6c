// The limits of a publication's sends and the table of threads that kept one
// waiting, on numbers alone.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "messenger/send_backoff.h"

namespace chatterwick {
namespace {

// Checks two things with made-up tick counts, so nothing sleeps and no window is opened. A
// parameterised suite feeds one send's circumstances to sendLimit and compares the time it grants,
// or its refusal. The remaining tests drive local SlowThreads tables through failures, answers,
// pruning and overflow, reading the outcome back through find and size.
constexpr ULONGLONG BUDGET = PUBLICATION_BUDGET_MS;
constexpr ULONGLONG SHORT_LIMIT = SHORT_SEND_LIMIT_MS;
constexpr ULONGLONG NOW = 50000;

enum class Thread { unknown, remembered, due };

struct LimitCase {
    const char* name;
    ULONGLONG elapsed;
    Thread thread;
    bool lastStatus;
    // Empty when the window is to be skipped without a send.
    std::optional<UINT> limit;
};

// Cases with + 1 sit one millisecond past an edge: a short try started at BUDGET - SHORT_LIMIT + 1
// would end at BUDGET + 1, so it is refused.
const LimitCase LIMIT_CASES[] = {
    {"FirstSendGetsTheWholeBudget", 0, Thread::unknown, false, BUDGET},
    {"LaterSendGetsWhatIsLeft", 300, Thread::unknown, false, BUDGET - 300},
    {"WhatIsLeftNeverUnderTheShortLimit", BUDGET - 10, Thread::unknown, false, SHORT_LIMIT},
    {"PastTheBudgetTheShortLimit", BUDGET + 2 * SHORT_LIMIT, Thread::unknown, false, SHORT_LIMIT},
    {"NoSendCouldEndPastTheCeiling", PUBLICATION_CEILING_MS - SHORT_LIMIT + 1, Thread::unknown,
     false, std::nullopt},
    {"RememberedBeforeItsRetryIsSkipped", 0, Thread::remembered, false, std::nullopt},
    {"RememberedAndDueGetsAShortTry", 0, Thread::due, false, SHORT_LIMIT},
    {"ATryOnlyFromTheBudget", BUDGET - SHORT_LIMIT + 1, Thread::due, false, std::nullopt},
    {"TheLastStatusTriesEveryThread", 200, Thread::remembered, true, SHORT_LIMIT},
    {"TheLastStatusKeepsToTheBudget", BUDGET, Thread::remembered, true, std::nullopt},
    {"TheLastStatusToAnUnknownThread", 0, Thread::unknown, true, BUDGET},
};

class SendLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SendLimit, FollowsTheBudgetAndTheBackoff) {
    const LimitCase& c = GetParam();
    // A retry time equal to now already counts as due; NOW + 1 is still one millisecond early.
    const SlowThread slow{7, c.thread == Thread::due ? NOW : NOW + 1, FIRST_BACKOFF_MS};
    const SendTurn turn{.elapsed = c.elapsed,
                        .slow = c.thread == Thread::unknown ? nullptr : &slow,
                        .now = NOW,
                        .lastStatus = c.lastStatus};
    EXPECT_EQ(sendLimit(turn), c.limit);
}

// The names become part of the test names, so GoogleTest needs them unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SendLimit, ::testing::ValuesIn(LIMIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SlowThreads, BackoffDoublesWithEveryFailedTryUpToTheLongest) {
    SlowThreads table;
    std::vector<ULONGLONG> waits;
    ULONGLONG now = NOW;
    for (int failure = 0; failure < 6; ++failure) {
        table.noteFailure(7, now);
        ASSERT_NE(table.find(7), nullptr);
        waits.push_back(table.find(7)->retryAt - now);
        // Jumps to the moment the retry falls due, so each failure is that of a permitted try.
        now = table.find(7)->retryAt;
    }
    EXPECT_EQ(waits, (std::vector<ULONGLONG>{1000, 2000, 4000, 8000, 8000, 8000}));
    EXPECT_EQ(waits.back(), LONGEST_BACKOFF_MS);
    EXPECT_EQ(table.size(), 1u);
}

TEST(SlowThreads, AnAnswerInTimeForgetsTheThreadAtOnce) {
    SlowThreads table;
    table.noteFailure(7, NOW);
    // A second failure lifts the back-off to 2000, so the last check can tell a fresh start (1000)
    // from continued doubling.
    table.noteFailure(7, NOW + 1000);
    table.noteFailure(8, NOW);
    table.noteAnswer(7);
    EXPECT_EQ(table.find(7), nullptr);
    ASSERT_NE(table.find(8), nullptr);
    // Remembered again, it starts over at the first back-off.
    table.noteFailure(7, NOW + 5000);
    EXPECT_EQ(table.find(7)->retryAt, NOW + 5000 + FIRST_BACKOFF_MS);
}

TEST(SlowThreads, AThreadWithoutWindowsIsForgotten) {
    SlowThreads table;
    for (const DWORD thread : {7u, 8u, 9u}) {
        table.noteFailure(thread, NOW);
    }
    // Thread 3 was never remembered, and keeping it must not add it.
    const std::vector<MessengerWindow> found = {{nullptr, 8}, {nullptr, 3}};
    table.keepOnly(found);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_NE(table.find(8), nullptr);
    table.keepOnly({});
    EXPECT_EQ(table.size(), 0u);
}

TEST(SlowThreads, TheTableIsBoundedAndReplacesTheOneDueSoonest) {
    SlowThreads table;
    const auto threadCount = static_cast<DWORD>(REMEMBERED_THREADS);
    for (DWORD thread = 1; thread <= threadCount; ++thread) {
        // Staggered failures give each thread its own retry time, with thread 1 due first.
        table.noteFailure(thread, NOW + thread);
    }
    // The table is full here, so this entry must push one out.
    table.noteFailure(threadCount + 1, NOW + 100);
    EXPECT_EQ(table.size(), REMEMBERED_THREADS);
    EXPECT_EQ(table.find(1), nullptr);  // due soonest
    EXPECT_NE(table.find(2), nullptr);
    EXPECT_NE(table.find(threadCount + 1), nullptr);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace chatterwick
