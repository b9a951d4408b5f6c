// The publication: which windows get the status text, and the record they get.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// talkTexts() hands out one table shared by the whole process. Clearing it on both sides of each
// test keeps a leftover entry from replacing a display text in a later one.
class StatusBroadcast : public ::testing::Test {
  protected:
    void SetUp() override { talkTexts().clear(); }
    void TearDown() override { talkTexts().clear(); }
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
    // Uses the bare procedure instead of a RecordingMessengerWindow, because this window has to
    // vanish during the publication.
    const HWND closing = platform::openWindow(MESSENGER_CLASS.data(), closeOnStatus);
    ASSERT_NE(closing, nullptr);
    RecordingMessengerWindow other;
    RecordingMessengerWindow another;

    publishStatus(false, {});

    EXPECT_EQ(other.received().size(), 1u);
    EXPECT_EQ(another.received().size(), 1u);
    std::array<WCHAR, 4> className{};
    // GetClassNameW returns 0 for a handle that is no longer a window. A live one would give a
    // truncated name of up to 3 characters, so the small buffer is enough.
    EXPECT_EQ(GetClassNameW(closing, className.data(), 4), 0);  // it is gone
}

#ifndef _WIN32
// A messenger whose thread is stuck (two windows of it, opened on a thread of
// their own) between two that answer: the publication waits for the stuck
// one once, about STATUS_SEND_LIMIT_MS, not for its second window, and the
// answering ones get the status as ever. Switched off, as unload and the
// process-detach path send it, the same.
TEST_F(StatusBroadcast, AStuckMessengerHoldsThePublicationForTheLimitOnce) {
    RecordingMessengerWindow before;
    // Pointers, so that the windows can be opened on another thread and closed early if the
    // publication hangs.
    std::unique_ptr<RecordingMessengerWindow> stuck, stuckToo;
    // A window belongs to the thread that opens it, so these two share one that is not the test's.
    // The thread has ended before they are used; Windows itself would destroy them with it, and
    // this test is built only where _WIN32 is not defined.
    std::thread([&] {
        stuck = std::make_unique<RecordingMessengerWindow>();
        stuckToo = std::make_unique<RecordingMessengerWindow>();
    }).join();
    RecordingMessengerWindow after;
    platform::stopAnswering(stuck->handle());
    const std::vector<GhostEntry> ghosts = {ghost(u"a", u"Ay")};

    // The order matters: the checks at the end expect the switched-on record first and the
    // switched-off one second.
    for (const bool switchOff : {false, true}) {
        SCOPED_TRACE(switchOff ? "switched off" : "switched on");
        // Taken before the publication starts, so both time checks include the start of its
        // thread.
        const auto started = std::chrono::steady_clock::now();
        // Runs on its own thread so that this one can give up waiting. The lambda holds references
        // to switchOff and ghosts, and get() below ends the call before either goes away.
        auto publication =
            std::async(std::launch::async, [&] { publishStatus(switchOff, ghosts); });
        // Twice the limit would be a wait for each stuck window; a publication
        // that waits without a limit is let go by closing them.
        const auto bound = std::chrono::milliseconds(STATUS_SEND_LIMIT_MS * 19 / 10);
        // The bound is 1.9 times the limit: a limit of 100 ms would give 190 ms, which leaves room
        // for one full wait but not for two.
        const bool returned = publication.wait_until(started + bound) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the publication waits for the stuck messenger";
        // Without this a publication that never returns would block get() below and hang the test
        // run instead of failing it.
        if (!returned) {
            stuck.reset();
            stuckToo.reset();
        }
        publication.get();
        // The stuck windows are closed by now, so a second pass would have nothing to measure.
        if (!returned) {
            break;
        }
        // The lower bound shows that the stuck messenger was really waited for; skipping it would
        // also return in time.
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(STATUS_SEND_LIMIT_MS));
    }
    const std::u16string on = u"Chatterwick\\0Music\\01\\0{0}\\0Ay\\0\\0";
    const std::u16string off = u"Chatterwick\\0Music\\00\\0{0}\\0Ay\\0\\0";
    for (RecordingMessengerWindow* answering : {&before, &after}) {
        // Guards the two index accesses below. It also fails when the loop was left after its
        // first pass.
        ASSERT_EQ(answering->received().size(), 2u);
        expectStatusRecord(answering->received()[0], on);
        expectStatusRecord(answering->received()[1], off);
    }
    // The pointers are null if the windows had to be closed to free the publication.
    if (stuck) {
        EXPECT_THAT(stuck->received(), IsEmpty());
        EXPECT_THAT(stuckToo->received(), IsEmpty());
    }
}
#endif

}  // namespace
}  // namespace chatterwick
