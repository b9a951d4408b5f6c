// The publication: which windows get the status text, and the record they get.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "messenger/send_backoff.h"
#include "messenger/status_broadcast.h"
#include "messenger/talk_texts.h"
#include "platform/peer_api.h"
#include "support/recording_messenger_window.h"

namespace chatterwick {
namespace {

using ::testing::IsEmpty;
using testing::MESSENGER_CLASS;
using testing::ReceivedCopyData;
using testing::RecordingMessengerWindow;

// Each \\0 in the literal is two characters, a backslash and a zero, not a U+0000. The text is 32
// units long, so with its terminator a record of it measures 2 * 33 = 66 bytes.
const std::u16string EMPTY_STATUS = u"Chatterwick\\0Music\\01\\0{0}\\0\\0\\0";

// Sets only the key and the display text; the other fields of the entry keep their defaults.
GhostEntry ghost(std::u16string key, std::u16string displayText) {
    GhostEntry entry;
    entry.ghostKey = std::move(key);
    entry.displayText = std::move(displayText);
    return entry;
}

// Carries the question and the answer through the single LPARAM that EnumWindows hands to its
// callback.
struct EnumerationVisit {
    std::vector<HWND> wanted;
    std::vector<HWND> seen;
};

// Keeps the system's order because handles are appended as they are reported, not as they stand in
// wanted. It returns TRUE even after a match, since FALSE would end the enumeration before the
// remaining windows were seen.
BOOL CALLBACK noteWantedWindow(HWND window, LPARAM argument) {
    auto& visit = *reinterpret_cast<EnumerationVisit*>(argument);
    if (std::find(visit.wanted.begin(), visit.wanted.end(), window) != visit.wanted.end()) {
        visit.seen.push_back(window);
    }
    return TRUE;
}

// The windows among the given ones, in the order that EnumWindows reports them.
std::vector<HWND> inEnumerationOrder(std::vector<HWND> windows) {
    // The callback gets the address of this local, which is sound because EnumWindows returns only
    // after the last callback. A handle that the system does not report is absent from the result,
    // so a comparison with it then fails on length.
    EnumerationVisit visit{std::move(windows), {}};
    EnumWindows(noteWantedWindow, reinterpret_cast<LPARAM>(&visit));
    return visit.seen;
}

// Checks the whole WM_COPYDATA record: its marker, its size in bytes and its content.
void expectStatusRecord(const ReceivedCopyData& record, const std::u16string& text) {
    EXPECT_EQ(record.dwData, 1351u);
    // WM_COPYDATA uses wParam for the handle of the sending window; the publication names none.
    EXPECT_EQ(record.wParam, 0u);
    // cbData counts bytes while size() counts 16-bit units, hence the factor 2; the added 1 is the
    // terminator.
    EXPECT_EQ(record.cbData, 2 * (text.size() + 1));
    EXPECT_EQ(record.units(), text + u'\0');  // the U+0000 after the text is sent too
}

class StatusBroadcast : public ::testing::Test {
  protected:
    void SetUp() override {
        talkTexts().clear();
        slowThreads().clear();
    }
    void TearDown() override {
        talkTexts().clear();
        slowThreads().clear();
    }
};

// The two vectors run in parallel: receives must have an entry for every class, because the test
// indexes it by the position in classes without a bounds check.
struct WindowMatchCase {
    const char* name;
    std::vector<std::u16string> classes;
    std::vector<bool> receives;  // per class above
};

class WindowMatch : public StatusBroadcast,
                    public ::testing::WithParamInterface<WindowMatchCase> {};

// Opens one window per class, then checks the search for messenger windows and the publication
// separately, so a failure shows which of the two went wrong.
TEST_P(WindowMatch, OnlyClassesBeginningWithTheMessengersReceiveTheStatus) {
    const WindowMatchCase& c = GetParam();
    std::vector<std::unique_ptr<RecordingMessengerWindow>> windows;
    std::vector<HWND> expectedWindows;
    for (std::size_t index = 0; index < c.classes.size(); ++index) {
        // Held by pointer in a vector, so each window stays open until the test ends.
        windows.push_back(std::make_unique<RecordingMessengerWindow>(c.classes[index]));
        ASSERT_TRUE(windows.back()->isOpen());
        if (c.receives[index]) {
            expectedWindows.push_back(windows.back()->handle());
        }
    }
    // Vector equality covers order as well as membership: a missing, additional or misplaced
    // window fails. With no receiving class both sides must be empty.
    EXPECT_EQ(findMessengerWindows(), inEnumerationOrder(expectedWindows));

    // The first argument is the switch-off flag, so false puts a 1 in the text. With no ghosts and
    // a cleared table the item field stays empty, which gives EMPTY_STATUS.
    publishStatus(false, {});

    for (std::size_t index = 0; index < windows.size(); ++index) {
        SCOPED_TRACE(::testing::Message() << "window of class " << index);
        const auto& received = windows[index]->received();
        // A window that does not match must get no record at all, not merely a different one.
        if (!c.receives[index]) {
            EXPECT_THAT(received, IsEmpty());
            continue;
        }
        // Has to be an ASSERT, since front() on an empty vector is undefined. It also rules out a
        // second delivery to the same window.
        ASSERT_EQ(received.size(), 1u);
        expectStatusRecord(received.front(), EMPTY_STATUS);
        // States the size as a plain number, so it does not depend on the formula in
        // expectStatusRecord.
        EXPECT_EQ(received.front().cbData, 66u);
    }
}

// Window classes are case-insensitive on Windows, so no case opens two
// classes that differ only in letter case.
const WindowMatchCase WINDOW_MATCH_CASES[] = {
    {"NoWindowAtAll", {}, {}},
    {"ExactClass", {std::u16string(MESSENGER_CLASS)}, {true}},
    {"LongerClass", {u"MsnMsgrUIManager#2 (beta)"}, {true}},
    {"ShorterPrefix", {u"MsnMsgrUIManage"}, {false}},
    {"DifferentCase", {u"MsnMsgrUiManager"}, {false}},
    {"PrefixNotAtTheStart", {u"xMsnMsgrUIManager"}, {false}},
    {"UnrelatedClass", {u"Chatterwick test window"}, {false}},
    {"MixedClasses",
     {u"Chatterwick test window", std::u16string(MESSENGER_CLASS), u"MsnMsgrUIManage",
      u"MsnMsgrUIManager2"},
     {false, true, false, true}},
    {"ManyWindows",
     {u"MsnMsgrUIManager1", u"MsnMsgrUIManager2", u"Chatterwick test window", u"MsnMsgrUIManager3",
      u"MsnMsgrUIManager4", u"MsnMsgrUIManage", u"MsnMsgrUIManager5", u"MsnMsgrUIManager6"},
     {true, true, false, true, true, false, true, true}},
};

// The case's name becomes the last part of the test's name. GoogleTest wants these unique and made
// of letters and digits, so keep to that when adding a case.
INSTANTIATE_TEST_SUITE_P(Cases, WindowMatch, ::testing::ValuesIn(WINDOW_MATCH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusBroadcast, TwoWindowsReceiveTheSameRecordInEnumerationOrder) {
    RecordingMessengerWindow first;
    RecordingMessengerWindow second;
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    // Only key a gets a talk text, so one publication shows both sources: "hello" replaces "Ay",
    // while b falls back to its display text "Bee".
    talkTexts()[u"a"] = u"hello";

    publishStatus(false, {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")});

    ASSERT_EQ(first.received().size(), 1u);
    ASSERT_EQ(second.received().size(), 1u);
    const std::u16string expected = u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0";
    expectStatusRecord(first.received().front(), expected);
    expectStatusRecord(second.received().front(), expected);
    // The items "hello, Bee" add 10 units to the 32 of the empty status: 2 * (42 + 1) = 86.
    EXPECT_EQ(second.received().front().cbData, 86u);

    const ReceivedCopyData& atFirst = first.received().front();
    const ReceivedCopyData& atSecond = second.received().front();
    // The sequence numbers are compared across the two windows, so they must count arrivals over
    // both and not per window.
    const std::vector<HWND> arrivalOrder = atFirst.sequence < atSecond.sequence
                                               ? std::vector{atFirst.window, atSecond.window}
                                               : std::vector{atSecond.window, atFirst.window};
    EXPECT_EQ(arrivalOrder, inEnumerationOrder({first.handle(), second.handle()}));
}

TEST_F(StatusBroadcast, TalkTextsAreReadNotChanged) {
    RecordingMessengerWindow messenger;
    talkTexts()[u"a"] = u"hello";
    // A copy, not a reference; otherwise the comparison below would compare the table with itself.
    const TalkTextTable before = talkTexts();

    // Key z has no entry on purpose: a lookup that inserts missing keys, as operator[] does on a
    // map, would leave the table larger than the copy.
    publishStatus(true, {ghost(u"a", u"Ay"), ghost(u"z", u"Zed")});

    EXPECT_EQ(talkTexts(), before);
    ASSERT_EQ(messenger.received().size(), 1u);
    EXPECT_EQ(messenger.received().front().text(),
              u"Chatterwick\\0Music\\00\\0{0}\\0hello, Zed\\0\\0");
}

// Destroys its own window while the sender is still inside the send, then answers TRUE as a
// messenger that took the data would.
LRESULT CALLBACK closeOnStatus(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        platform::closeWindow(window);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(StatusBroadcast, WindowsAfterOneThatClosesItselfStillReceive) {
    const HWND closing = platform::openWindow(MESSENGER_CLASS.data(), closeOnStatus);
    ASSERT_NE(closing, nullptr);
    RecordingMessengerWindow other;
    RecordingMessengerWindow another;

    publishStatus(false, {});

    EXPECT_EQ(other.received().size(), 1u);
    EXPECT_EQ(another.received().size(), 1u);
    std::array<WCHAR, 4> className{};
    EXPECT_EQ(GetClassNameW(closing, className.data(), 4), 0);  // it is gone
}

// Windows that count the statuses they get; the first to get one closes the
// window named here.
struct ClosingPlan {
    HWND toClose = nullptr;
    std::map<HWND, int> received;
} closingPlan;

LRESULT CALLBACK countAndCloseOnStatus(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    ++closingPlan.received[window];
    if (closingPlan.toClose != nullptr) {
        platform::closeWindow(std::exchange(closingPlan.toClose, nullptr));
    }
    return TRUE;
}

// A window found by the publication and closed before its turn fails at
// once: the windows of its thread after it still receive the status, and no
// thread is remembered as slow.
TEST_F(StatusBroadcast, AWindowClosedBeforeItsTurnHoldsUpNoOther) {
    std::vector<HWND> windows;
    for (int index = 0; index < 3; ++index) {
        windows.push_back(platform::openWindow(MESSENGER_CLASS.data(), countAndCloseOnStatus));
        ASSERT_NE(windows.back(), nullptr);
    }
    const std::vector<HWND> order = inEnumerationOrder(windows);
    ASSERT_EQ(order.size(), 3u);
    closingPlan = {order[1], {}};

    publishStatus(false, {});
    publishStatus(false, {});

    EXPECT_EQ(closingPlan.received[order[0]], 2);
    EXPECT_EQ(closingPlan.received.count(order[1]), 0u);
    EXPECT_EQ(closingPlan.received[order[2]], 2);
    EXPECT_EQ(slowThreads().size(), 0u);
    platform::closeWindow(order[0]);
    platform::closeWindow(order[2]);
}

#ifndef _WIN32
// Publications beside misbehaving windows on the stand-in: a slow window takes
// its time on the stand-in's clock, and the time between publications is
// passed by moving that clock on, so that what the publication waited is
// read off GetTickCount64 without sleeping.

std::u16string statusOn(const std::u16string& items) {
    return u"Chatterwick\\0Music\\01\\0{0}\\0" + items + u"\\0\\0";
}
std::u16string statusOff(const std::u16string& items) {
    return u"Chatterwick\\0Music\\00\\0{0}\\0" + items + u"\\0\\0";
}

// A window opened on a thread of its own: its thread's waits hold up no
// other window's.
std::unique_ptr<RecordingMessengerWindow> onItsOwnThread() {
    std::unique_ptr<RecordingMessengerWindow> window;
    std::thread([&] { window = std::make_unique<RecordingMessengerWindow>(); }).join();
    return window;
}

std::unique_ptr<RecordingMessengerWindow> slowWindow(DWORD messages = platform::EVERY_MESSAGE) {
    auto window = onItsOwnThread();
    platform::spendTimeHandling(window->handle(), 1500, messages);
    return window;
}

// What one publication held its caller, on the tick count.
ULONGLONG timedPublication(bool switchOff, const std::u16string& item) {
    const ULONGLONG started = GetTickCount64();
    publishStatus(switchOff, {ghost(u"a", item)});
    return GetTickCount64() - started;
}

// `count` publications 200 ms apart, the last one switched off; their waits,
// and the texts sent.
struct Publications {
    std::vector<ULONGLONG> waits;
    std::vector<std::u16string> texts;

    ULONGLONG total() const { return std::accumulate(waits.begin(), waits.end(), ULONGLONG{0}); }
};

Publications publishLines(int count) {
    Publications done;
    for (int index = 1; index <= count; ++index) {
        const bool last = index == count;
        const std::u16string item =
            u"line " + std::u16string(1, static_cast<char16_t>(u'@' + index));
        done.waits.push_back(timedPublication(last, item));
        done.texts.push_back(last ? statusOff(item) : statusOn(item));
        platform::advanceTickCount(200);
    }
    return done;
}

std::vector<std::u16string> textsOf(RecordingMessengerWindow& window) {
    std::vector<std::u16string> texts;
    for (const ReceivedCopyData& record : window.received()) {
        texts.push_back(record.text());
    }
    return texts;
}

// Some of the texts sent, in their order, none twice.
bool someInOrder(const std::vector<std::u16string>& received,
                 const std::vector<std::u16string>& sent) {
    auto next = sent.begin();
    for (const std::u16string& text : received) {
        next = std::find(next, sent.end(), text);
        if (next == sent.end()) {
            return false;
        }
        ++next;
    }
    return true;
}

using BadMessengers = StatusBroadcast;

// Found first, a window that spends 1.5 s in every message costs the first
// publication the budget; later ones skip it or try it briefly, while the
// quick window found after it gets every status, in order.
TEST_F(BadMessengers, ASlowWindowCostsTheBudgetOnceAndLittleAfter) {
    const auto slow = slowWindow();
    RecordingMessengerWindow quick;

    const Publications done = publishLines(14);

    EXPECT_GE(done.waits.front(), PUBLICATION_BUDGET_MS);
    EXPECT_LE(done.waits.front(), PUBLICATION_BUDGET_MS + 50);
    for (std::size_t index = 1; index < done.waits.size(); ++index) {
        EXPECT_LE(done.waits[index], SHORT_SEND_LIMIT_MS + 50) << "publication " << index;
    }
    EXPECT_LE(done.total(), PUBLICATION_BUDGET_MS + 4 * SHORT_SEND_LIMIT_MS);
    EXPECT_EQ(textsOf(quick), done.texts);
    const std::vector<std::u16string> slowGot = textsOf(*slow);
    ASSERT_FALSE(slowGot.empty());
    EXPECT_EQ(slowGot.front(), done.texts.front());
    EXPECT_TRUE(someInOrder(slowGot, done.texts));
}

// Three stuck threads found before a quick window, one of them with two
// windows: the first publication waits the budget for the first and the short
// limit for each other thread, never for a stuck thread's second window, and
// the quick window is still served; then the stuck ones are skipped until
// their tries, which take the short limit, or nothing once the platform takes
// them for hung.
TEST_F(BadMessengers, ThreeStuckThreadsHoldNoPublicationPastTheCeiling) {
    std::vector<std::unique_ptr<RecordingMessengerWindow>> stuck;
    for (int thread = 0; thread < 3; ++thread) {
        std::thread([&] {
            stuck.push_back(std::make_unique<RecordingMessengerWindow>());
            if (thread == 0) {
                stuck.push_back(std::make_unique<RecordingMessengerWindow>());
            }
        }).join();
        platform::stopAnswering(stuck.back()->handle());
    }
    RecordingMessengerWindow quick;

    const Publications done = publishLines(12);

    EXPECT_GE(done.waits.front(), PUBLICATION_BUDGET_MS + 2 * SHORT_SEND_LIMIT_MS);
    for (std::size_t index = 0; index < done.waits.size(); ++index) {
        EXPECT_LE(done.waits[index], PUBLICATION_CEILING_MS + 50) << "publication " << index;
    }
    EXPECT_LE(done.total(), 2500u);  // a second per publication would be twelve
    EXPECT_EQ(textsOf(quick), done.texts);
    for (const auto& window : stuck) {
        EXPECT_THAT(window->received(), IsEmpty());
    }
}

// Slow for its first two messages, quick afterwards: backed off, tried, and
// back on the normal limit at its first quick answer, from then on it gets
// every status.
TEST_F(BadMessengers, ARecoveringWindowGetsEveryStatusAfterItsFirstQuickAnswer) {
    const auto recovering = slowWindow(2);
    RecordingMessengerWindow quick;

    const Publications done = publishLines(30);

    EXPECT_LE(done.total(), PUBLICATION_BUDGET_MS + 4 * SHORT_SEND_LIMIT_MS);
    EXPECT_EQ(textsOf(quick), done.texts);
    const std::vector<std::u16string> got = textsOf(*recovering);
    EXPECT_TRUE(someInOrder(got, done.texts));
    // The back-off after two failures is over by about 4 s, publication 21.
    const std::vector<std::u16string> lastTen(done.texts.end() - 10, done.texts.end());
    ASSERT_GE(got.size(), lastTen.size());
    EXPECT_EQ(std::vector(got.end() - 10, got.end()), lastTen);
    EXPECT_EQ(slowThreads().size(), 0u);
}

// A slow window destroyed while it is backed off takes its thread out of the
// table at the next publication; windows that come and go leave nothing.
TEST_F(BadMessengers, AWindowDestroyedWhileBackedOffIsForgotten) {
    RecordingMessengerWindow quick;
    for (int round = 0; round < 40; ++round) {
        auto slow = slowWindow();
        EXPECT_GE(timedPublication(false, u"seen"), PUBLICATION_BUDGET_MS);
        EXPECT_EQ(slowThreads().size(), 1u);
        slow.reset();
        platform::advanceTickCount(200);
        EXPECT_LE(timedPublication(false, u"gone"), 50u);
        EXPECT_EQ(slowThreads().size(), 0u);
    }
    EXPECT_EQ(quick.received().size(), 80u);
}

// More slow threads than the table remembers, found after a quick window:
// the table stays bounded, every publication keeps to the ceiling, and the
// quick window gets every status. (Found before it, the ones that are not
// remembered would take the budget from it each time.)
TEST_F(BadMessengers, MoreSlowThreadsThanTheTableHolds) {
    RecordingMessengerWindow quick;
    std::vector<std::unique_ptr<RecordingMessengerWindow>> slow;
    for (std::size_t index = 0; index < REMEMBERED_THREADS + 8; ++index) {
        slow.push_back(slowWindow());
    }

    const Publications done = publishLines(12);

    for (std::size_t index = 0; index < done.waits.size(); ++index) {
        EXPECT_LE(done.waits[index], PUBLICATION_CEILING_MS + 50) << "publication " << index;
    }
    EXPECT_EQ(slowThreads().size(), REMEMBERED_THREADS);
    EXPECT_EQ(textsOf(quick), done.texts);
}
#endif

}  // namespace
}  // namespace chatterwick
