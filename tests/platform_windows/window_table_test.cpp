// Top-level windows made through the peer operations, as the messenger
// publication sees them: enumeration, class names and synchronous sends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

using chatterwick::platform::closeWindow;
using chatterwick::platform::openWindow;

constexpr UINT DOUBLE_MESSAGE = 0x0400 + 1;  // a private message: answers twice its wParam
constexpr UINT CLOSE_MESSAGE = 0x0400 + 2;   // closes the window that gets it, answers 7

// Atomic because a send may run the procedure on another thread than the one that reads the count.
// It is never reset, so readers compare it before and after.
std::atomic<int> doublesHandled{0};

// Messages other than the two private ones must go on to DefWindowProcW: on Windows, a window
// whose procedure answers 0 to WM_NCCREATE is not created.
LRESULT CALLBACK testProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case DOUBLE_MESSAGE:
            ++doublesHandled;
            return static_cast<LRESULT>(wParam * 2);
        case CLOSE_MESSAGE:
            // The handle is dead once this returns, so the TestWindow that holds it must be told
            // through forget().
            closeWindow(window);
            return 7;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A window for one test; closed at the end unless the test closed it.
class TestWindow {
  public:
    // A refused open leaves a null handle, which the tests assert against before they use the
    // window.
    explicit TestWindow(const char16_t* className)
        : window_(openWindow(className, testProcedure)) {}
    // Runs also when a failed ASSERT leaves the test early, so no window stays open to turn up in
    // a later test's enumeration.
    ~TestWindow() {
        if (window_ != nullptr) {
            closeWindow(window_);
        }
    }
    // A copy would close the same handle a second time.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }
    void forget() { window_ = nullptr; }  // the window closed itself
    // Clearing the handle keeps the destructor from closing it again. A test that needs the old
    // handle must copy it before this call.
    void close() {
        closeWindow(window_);
        window_ = nullptr;
    }

  private:
    HWND window_;
};

// Gives an empty string when the call fails, since it then reports 0 units copied. The cast is
// needed where WCHAR is wchar_t, a type distinct from char16_t though as wide on Windows.
std::u16string classNameOf(HWND window) {
    std::array<WCHAR, 256> buffer{};
    const int copied = GetClassNameW(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                          static_cast<std::size_t>(std::max(copied, 0)));
}

// What one enumeration is to do and what it found. It lives on the test's stack, which suffices
// because EnumWindows returns only after its last callback.
struct Visit {
    std::vector<HWND> wanted;  // the windows to note; others are passed over
    std::vector<HWND> seen;
    // Counts every window visited, wanted or not.
    int calls = 0;
    int stopAfter = -1;           // calls before the callback answers FALSE; -1 never
    HWND closeOnFirst = nullptr;  // a window the first call closes
};

// Closes first, then notes, then decides whether to go on. A window closed by the first call is
// thus gone before the enumeration moves on to the next one.
BOOL CALLBACK visitWindow(HWND window, LPARAM argument) {
    auto& visit = *reinterpret_cast<Visit*>(argument);
    ++visit.calls;
    if (visit.closeOnFirst != nullptr && visit.calls == 1) {
        closeWindow(visit.closeOnFirst);
    }
    if (std::find(visit.wanted.begin(), visit.wanted.end(), window) != visit.wanted.end()) {
        visit.seen.push_back(window);
    }
    // The count is at least 1 here, so a stopAfter of -1 never matches.
    return visit.calls == visit.stopAfter ? FALSE : TRUE;
}

TEST(Windows, OpenRefusesANamelessClassOrNoProcedure) {
    EXPECT_EQ(openWindow(nullptr, testProcedure), nullptr);
    EXPECT_EQ(openWindow(u"", testProcedure), nullptr);
    EXPECT_EQ(openWindow(u"Chatterwick test window", nullptr), nullptr);
}

TEST(Windows, ClassNameIsReadBackAndCutToTheBuffer) {
    TestWindow window(u"Chatterwick test window");
    ASSERT_NE(window.handle(), nullptr);
    EXPECT_EQ(classNameOf(window.handle()), u"Chatterwick test window");

    // The filler shows which units were written: a size of 5 leaves room for four letters and the
    // null, and the last three '#' must survive.
    std::array<WCHAR, 8> buffer;
    buffer.fill(u'#');
    EXPECT_EQ(GetClassNameW(window.handle(), buffer.data(), 5), 4);
    // The s suffix keeps the whole literal; without it the comparison would end at the embedded
    // null.
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), u"Chat\0###"s);
}

TEST(Windows, ClosedWindowHasNoClassAndAnswersNothing) {
    TestWindow window(u"Chatterwick test window");
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    EXPECT_EQ(SendMessageW(handle, DOUBLE_MESSAGE, 21, 0), 42);
    window.close();

    std::array<WCHAR, 16> buffer{};
    // Cleared so that a nonzero error below can only come from the failed call.
    SetLastError(0);
    EXPECT_EQ(GetClassNameW(handle, buffer.data(), 16), 0);
    EXPECT_NE(GetLastError(), 0u);  // which error differs: Wine reports 87, the stand-in 1400
    EXPECT_EQ(SendMessageW(handle, DOUBLE_MESSAGE, 21, 0), 0);
}

TEST(Windows, ProcedureMayCloseItsOwnWindow) {
    TestWindow window(u"Chatterwick test window");
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    // The answer 7 must still arrive although the window is gone by the time its procedure
    // returns.
    EXPECT_EQ(SendMessageW(handle, CLOSE_MESSAGE, 0, 0), 7);
    window.forget();
    EXPECT_EQ(SendMessageW(handle, DOUBLE_MESSAGE, 1, 0), 0);
    EXPECT_EQ(classNameOf(handle), u"");
}

TEST(Windows, SendWithATimeLimitGivesTheProcedureAnswerOrFails) {
    TestWindow window(u"Chatterwick test window");
    TestWindow sameThread(u"Chatterwick other window");
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    DWORD_PTR answer = 0;
    // The return value says only whether the send succeeded; the procedure's own answer arrives
    // through the last argument.
    EXPECT_NE(SendMessageTimeoutW(handle, DOUBLE_MESSAGE, 21, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                  1000, &answer),
              0);
    EXPECT_EQ(answer, 42u);
    // Another wParam, so that the 42 left from the first send cannot pass for this answer.
    EXPECT_NE(SendMessageTimeoutW(handle, DOUBLE_MESSAGE, 4, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000,
                                  &answer),
              0);
    EXPECT_EQ(answer, 8u);

    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(handle, &process);
    EXPECT_NE(thread, 0u);
    EXPECT_NE(process, 0u);
    // Both windows were opened by the test's thread, so their thread ids agree. The process id is
    // optional, and null leaves it out.
    EXPECT_EQ(GetWindowThreadProcessId(sameThread.handle(), nullptr), thread);

    window.close();
    EXPECT_EQ(SendMessageTimeoutW(handle, DOUBLE_MESSAGE, 21, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                  1000, &answer),
              0);
    EXPECT_EQ(GetWindowThreadProcessId(handle, nullptr), 0u);
}

TEST(Windows, EnumerationVisitsEveryOpenWindowOnce) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick other window");
    TestWindow closed(u"Chatterwick test window");
    const HWND closedHandle = closed.handle();
    closed.close();

    Visit visit;
    // The closed handle is wanted too, so that a visit to it would show up as a third entry. A
    // window visited twice would likewise appear twice in seen.
    visit.wanted = {first.handle(), second.handle(), closedHandle};
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), TRUE);
    EXPECT_THAT(visit.seen, ::testing::UnorderedElementsAre(first.handle(), second.handle()));
}

TEST(Windows, EnumerationStopsWhenTheCallbackAnswersFalse) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick test window");
    Visit visit;
    visit.stopAfter = 1;
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), FALSE);
    // At least two windows are open, so a single call shows that the FALSE ended the enumeration.
    EXPECT_EQ(visit.calls, 1);
}

#ifndef _WIN32
// The stand-in's own order; Windows reports its z-order instead.
TEST(StandInWindows, EnumerationFollowsTheOpeningOrder) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick test window");
    TestWindow third(u"Chatterwick test window");
    Visit visit;
    // Listed out of opening order on purpose: seen follows the order of the visits, not of this
    // list.
    visit.wanted = {third.handle(), first.handle(), second.handle()};
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit));
    EXPECT_THAT(visit.seen, ElementsAre(first.handle(), second.handle(), third.handle()));
}

TEST(StandInWindows, WindowClosedDuringTheEnumerationIsNotVisited) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick test window");
    TestWindow third(u"Chatterwick test window");
    Visit visit;
    visit.wanted = {first.handle(), second.handle(), third.handle()};
    // The handle must be read before forget() clears it. The callback does the closing, so the
    // destructor must not.
    visit.closeOnFirst = second.handle();
    second.forget();
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), TRUE);
    EXPECT_THAT(visit.seen, ElementsAre(first.handle(), third.handle()));
}

// Windows of a thread that has stopped answering: a send with a time limit
// fails after it, one without waits until the window is closed; the other
// windows of that thread are just as stuck, those of other threads are not.
TEST(StandInWindows, AThreadThatStopsAnsweringHoldsSendsForTheirLimitOnly) {
    std::unique_ptr<TestWindow> stuck, stuckToo;
    // A window belongs to the thread that opens it, so these two get a thread other than the
    // test's. The join makes both pointers ready for use; the windows have to outlive that thread,
    // as they do not on Windows.
    std::thread([&] {
        stuck = std::make_unique<TestWindow>(u"Chatterwick test window");
        stuckToo = std::make_unique<TestWindow>(u"Chatterwick test window");
    }).join();
    TestWindow answering(u"Chatterwick test window");
    chatterwick::platform::stopAnswering(stuck->handle());
    EXPECT_NE(GetWindowThreadProcessId(stuck->handle(), nullptr),
              GetWindowThreadProcessId(answering.handle(), nullptr));

    constexpr UINT LIMIT_MS = 200;
    for (const HWND window : {stuck->handle(), stuckToo->handle()}) {
        // Neither 0 nor 42, so the check below shows that a timed-out send leaves the answer
        // untouched.
        DWORD_PTR answer = 99;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(SendMessageTimeoutW(window, DOUBLE_MESSAGE, 21, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                      LIMIT_MS, &answer),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(LIMIT_MS));
        EXPECT_EQ(answer, 99u);
    }
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(answering.handle(), DOUBLE_MESSAGE, 21, 0, SMTO_NORMAL, LIMIT_MS,
                                  &answer),
              0);
    EXPECT_EQ(answer, 42u);

    // Copied, because the lambda still uses the handle while stuck is being destroyed.
    const HWND handle = stuck->handle();
    auto waiting = std::async(std::launch::async,
                              [handle] { return SendMessageW(handle, DOUBLE_MESSAGE, 21, 0); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(LIMIT_MS)), std::future_status::timeout);
    // Closing the window is what releases the waiting send. It must come before get(), which would
    // otherwise block for good.
    stuck.reset();
    EXPECT_EQ(waiting.get(), 0);
}

TEST(StandInWindows, TheTickCountFollowsTheClockAndTheTimeSaidToHavePassed) {
    const ULONGLONG before = GetTickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ULONGLONG slept = GetTickCount64();
    EXPECT_GE(slept - before, 20u);
    chatterwick::platform::advanceTickCount(5000);
    const ULONGLONG advanced = GetTickCount64();
    EXPECT_GE(advanced - slept, 5000u);
    // The upper bound leaves a second for real time passing between the two readings.
    EXPECT_LT(advanced - slept, 6000u);
}

// A window that spends 1.5 s on each message, and a quick one of the same
// thread, which waits its turn: each step's send, its outcome, and how far
// it moved the tick count (what the sender waited).
struct TimedStep {
    const char* what;
    bool toSlowWindow;
    std::optional<UINT> limit;  // none: SendMessageW
    // Whether the sender got 42 back. It can be false while handled is true, when the limit runs
    // out during the procedure's work.
    bool answered;
    bool handled;
    ULONGLONG waited;
};

// The order matters, as each step inherits the thread's remaining work. The second send gives up
// after 1000 of 1500 ms and leaves 500; the third waits 100 of these and is dropped; the fourth
// waits out the last 400. The fifth uses up the third slow message, so the sixth finds the thread
// free.
const TimedStep TIMED_STEPS[] = {
    {"handled within the limit", true, 2000, true, true, 1500},
    {"taken up, but not done within the limit", true, 1000, false, true, 1000},
    {"not taken up within the limit: dropped", false, 100, false, false, 100},
    {"without a limit, after the thread's turn", false, std::nullopt, true, true, 400},
    {"the slow window's last slow message", true, 1500, true, true, 1500},
    {"quick again", true, 100, true, true, 0},
};

TEST(StandInWindows, AWindowThatTakesTimeHoldsItsSendersOnTheTickCount) {
    std::unique_ptr<TestWindow> slow, quick;
    std::thread([&] {
        slow = std::make_unique<TestWindow>(u"Chatterwick test window");
        quick = std::make_unique<TestWindow>(u"Chatterwick test window");
    }).join();
    // Three slow messages of 1500 ms, spent by the first, second and fifth steps.
    chatterwick::platform::spendTimeHandling(slow->handle(), 1500, 3);
    for (const TimedStep& step : TIMED_STEPS) {
        SCOPED_TRACE(step.what);
        const HWND window = step.toSlowWindow ? slow->handle() : quick->handle();
        const int handledBefore = doublesHandled;
        const ULONGLONG started = GetTickCount64();
        DWORD_PTR answer = 0;
        if (step.limit) {
            SendMessageTimeoutW(window, DOUBLE_MESSAGE, 21, 0, SMTO_NORMAL, *step.limit, &answer);
        } else {
            answer = static_cast<DWORD_PTR>(SendMessageW(window, DOUBLE_MESSAGE, 21, 0));
        }
        const bool answered = answer == 42;
        const ULONGLONG waited = GetTickCount64() - started;
        EXPECT_EQ(answered, step.answered);
        if (!answered) {
            EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        }
        EXPECT_EQ(doublesHandled - handledBefore, step.handled ? 1 : 0);
        EXPECT_GE(waited, step.waited);
        // The tick count also follows the real clock, so a little more than the planned wait is
        // allowed.
        EXPECT_LE(waited, step.waited + 50);
    }
}

// The platform takes a thread that has not answered for five seconds of the
// tick count for hung: SMTO_ABORTIFHUNG then gives up at once.
TEST(StandInWindows, AThreadStuckForFiveSecondsOfTheTickCountIsTakenForHung) {
    std::unique_ptr<TestWindow> stuck;
    std::thread([&] { stuck = std::make_unique<TestWindow>(u"Chatterwick test window"); }).join();
    chatterwick::platform::stopAnswering(stuck->handle());
    // Advanced only after the thread has stopped, so that the five seconds count as time without
    // an answer.
    chatterwick::platform::advanceTickCount(5000);
    const auto started = std::chrono::steady_clock::now();
    DWORD_PTR answer = 0;
    EXPECT_EQ(SendMessageTimeoutW(stuck->handle(), DOUBLE_MESSAGE, 21, 0, SMTO_ABORTIFHUNG, 60000,
                                  &answer),
              0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // Real time well short of the 60000 ms limit shows that the send gave up rather than waited it
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(StandInWindows, HandlesAreNotReused) {
    HWND closedHandle = nullptr;
    {
        // The inner scope closes this window before the next one opens; two windows open together
        // would differ anyway.
        TestWindow closed(u"Chatterwick test window");
        closedHandle = closed.handle();
    }
    TestWindow window(u"Chatterwick test window");
    EXPECT_NE(window.handle(), closedHandle);
}
#endif

}  // namespace
