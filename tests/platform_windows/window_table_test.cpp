// Top-level windows made through the peer operations, as the messenger
// publication sees them: enumeration, class names and synchronous sends.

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

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

using chatterwick::platform::closeWindow;
using chatterwick::platform::openWindow;

// Opens windows that answer through testProcedure and compares what class lookup, sends and
// enumeration report while they are open and after they close. A send brings the procedure's
// answer back to the test; an enumeration passes each window to visitWindow, which keeps its
// record in a Visit reached through the LPARAM. TestWindow owns its handle and closes it at scope
// end, so a test whose window is closed by other means has to call forget(). The tests built only
// outside Windows check opening order, stuck threads and handles that do not come back.
constexpr UINT DOUBLE_MESSAGE = 0x0400 + 1;  // a private message: answers twice its wParam
constexpr UINT CLOSE_MESSAGE = 0x0400 + 2;   // closes the window that gets it, answers 7

LRESULT CALLBACK testProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case DOUBLE_MESSAGE:
            return static_cast<LRESULT>(wParam * 2);
        case CLOSE_MESSAGE:
            // The window goes away while its own message is still being handled; the 7 must reach
            // the sender all the same.
            closeWindow(window);
            return 7;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A window for one test; closed at the end unless the test closed it.
class TestWindow {
  public:
    explicit TestWindow(const char16_t* className)
        : window_(openWindow(className, testProcedure)) {}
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
    void close() {
        closeWindow(window_);
        // Keeps the destructor from closing again. Tests that probe the dead window copy the
        // handle beforehand, as handle() gives null from here on.
        window_ = nullptr;
    }

  private:
    HWND window_;
};

std::u16string classNameOf(HWND window) {
    std::array<WCHAR, 256> buffer{};
    // The count leaves out the terminating null and is 0 on failure, so a closed window reads as
    // an empty name.
    const int copied = GetClassNameW(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                          static_cast<std::size_t>(std::max(copied, 0)));
}

// Carries the settings of one enumeration in and its findings out. The calls count takes in
// windows that are not wanted, so stopAfter does too.
struct Visit {
    std::vector<HWND> wanted;  // the windows to note; others are passed over
    std::vector<HWND> seen;
    int calls = 0;
    int stopAfter = -1;           // calls before the callback answers FALSE; -1 never
    HWND closeOnFirst = nullptr;  // a window the first call closes
};

BOOL CALLBACK visitWindow(HWND window, LPARAM argument) {
    // The Visit lives on the test's stack, which is enough because EnumWindows returns only after
    // its last callback.
    auto& visit = *reinterpret_cast<Visit*>(argument);
    ++visit.calls;
    if (visit.closeOnFirst != nullptr && visit.calls == 1) {
        closeWindow(visit.closeOnFirst);
    }
    // On Windows the desktop holds other programs' windows as well, so just the test's own are
    // noted.
    if (std::find(visit.wanted.begin(), visit.wanted.end(), window) != visit.wanted.end()) {
        visit.seen.push_back(window);
    }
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

    std::array<WCHAR, 8> buffer;
    buffer.fill(u'#');
    // The size of 5 counts the terminating null: four letters are copied, the null follows, and
    // the last three of the eight units keep their "#".
    EXPECT_EQ(GetClassNameW(window.handle(), buffer.data(), 5), 4);
    // The s suffix keeps the null inside the literal; without it the expected string would end
    // after "Chat".
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), u"Chat\0###"s);
}

TEST(Windows, ClosedWindowHasNoClassAndAnswersNothing) {
    TestWindow window(u"Chatterwick test window");
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    EXPECT_EQ(SendMessageW(handle, DOUBLE_MESSAGE, 21, 0), 42);
    window.close();

    std::array<WCHAR, 16> buffer{};
    // Cleared first, so a nonzero error afterwards must come from the failed call.
    SetLastError(0);
    EXPECT_EQ(GetClassNameW(handle, buffer.data(), 16), 0);
    EXPECT_NE(GetLastError(), 0u);  // which error differs: Wine reports 87, the stand-in 1400
    EXPECT_EQ(SendMessageW(handle, DOUBLE_MESSAGE, 21, 0), 0);
}

TEST(Windows, ProcedureMayCloseItsOwnWindow) {
    TestWindow window(u"Chatterwick test window");
    ASSERT_NE(window.handle(), nullptr);
    const HWND handle = window.handle();
    EXPECT_EQ(SendMessageW(handle, CLOSE_MESSAGE, 0, 0), 7);
    // The procedure has already closed the window, so the destructor must not.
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
    // The return value tells only whether the send succeeded; the procedure's answer, 21 doubled,
    // comes back through the last argument.
    EXPECT_NE(SendMessageTimeoutW(handle, DOUBLE_MESSAGE, 21, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                  1000, &answer),
              0);
    EXPECT_EQ(answer, 42u);
    EXPECT_NE(SendMessageTimeoutW(handle, DOUBLE_MESSAGE, 4, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000,
                                  &answer),
              0);
    EXPECT_EQ(answer, 8u);

    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(handle, &process);
    EXPECT_NE(thread, 0u);
    EXPECT_NE(process, 0u);
    // Both windows were opened by this thread, so their thread ids match. The process pointer may
    // be null when only the thread is asked for.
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
    // The closed handle stays among the wanted ones, so a visit to it would show up in seen.
    visit.wanted = {first.handle(), second.handle(), closedHandle};
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), TRUE);
    EXPECT_THAT(visit.seen, ::testing::UnorderedElementsAre(first.handle(), second.handle()));
}

TEST(Windows, EnumerationStopsWhenTheCallbackAnswersFalse) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick test window");
    Visit visit;
    // Which window comes first is left open, so the test checks the number of calls and not the
    // handle.
    visit.stopAfter = 1;
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), FALSE);
    EXPECT_EQ(visit.calls, 1);
}

#ifndef _WIN32
// The stand-in's own order; Windows reports its z-order instead.
TEST(StandInWindows, EnumerationFollowsTheOpeningOrder) {
    TestWindow first(u"Chatterwick test window");
    TestWindow second(u"Chatterwick test window");
    TestWindow third(u"Chatterwick test window");
    Visit visit;
    // Listed out of opening order on purpose of the check: wanted only filters, and seen follows
    // the order of the visits.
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
    visit.closeOnFirst = second.handle();
    // The first callback closes this window by its handle, so ownership is dropped here, after
    // closeOnFirst has copied the handle.
    second.forget();
    EXPECT_EQ(EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&visit)), TRUE);
    EXPECT_THAT(visit.seen, ElementsAre(first.handle(), third.handle()));
}

// Windows of a thread that has stopped answering: a send with a time limit
// fails after it, one without waits until the window is closed; the other
// windows of that thread are just as stuck, those of other threads are not.
TEST(StandInWindows, AThreadThatStopsAnsweringHoldsSendsForTheirLimitOnly) {
    std::unique_ptr<TestWindow> stuck, stuckToo;
    // A window belongs to the thread that opens it, so these two share a thread that is not the
    // test's.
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
        // A value the procedure would not give (21 doubled is 42), so an answer written despite
        // the timeout would be noticed.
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

    const HWND handle = stuck->handle();
    // This send has no time limit and would block the test itself, so it runs on another thread,
    // with the handle copied because stuck is reset meanwhile.
    auto waiting = std::async(std::launch::async,
                              [handle] { return SendMessageW(handle, DOUBLE_MESSAGE, 21, 0); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(LIMIT_MS)), std::future_status::timeout);
    // Closing the window releases the waiting send with 0. It has to come before get(), which
    // would otherwise wait on a send that nothing ends.
    stuck.reset();
    EXPECT_EQ(waiting.get(), 0);
}

TEST(StandInWindows, HandlesAreNotReused) {
    HWND closedHandle = nullptr;
    {
        // Closed at the end of the block, before the next window opens, so a handle given out
        // again would show.
        TestWindow closed(u"Chatterwick test window");
        closedHandle = closed.handle();
    }
    TestWindow window(u"Chatterwick test window");
    EXPECT_NE(window.handle(), closedHandle);
}
#endif

}  // namespace
