// The thread's message queue and file renaming, as the programs that play the
// messenger's part use them: the same on Windows and on the stand-in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

using chatterwick::platform::closeWindow;
using chatterwick::platform::openWindow;
using chatterwick::platform::wideUnits;

// Posts messages to a window of the test's own thread and takes them back by peeking or waiting,
// then, separately, renames files in a scratch folder. A posted message stays in the queue until a
// test takes it, and it reaches queueProcedure only through DispatchMessageW. The procedure
// records the wParam in the list behind noted(), which outlives a single test, so SetUp empties it
// before the window opens.
constexpr UINT NOTE_MESSAGE = WM_APP + 1;  // noted with its wParam by the procedure

std::vector<WPARAM>& noted() {
    static std::vector<WPARAM> values;
    return values;
}

LRESULT CALLBACK queueProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == NOTE_MESSAGE) {
        noted().push_back(wParam);
        // The answer differs from the wParam, so a dispatch of 1 that returns 2 shows the result
        // came from here.
        return static_cast<LRESULT>(wParam + 1);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessageQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        noted().clear();
        window_ = openWindow(u"ChatterwickQueueTest", queueProcedure);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { closeWindow(window_); }

    // The window's next posted message; WM_NULL when none waits.
    MSG next(UINT removal = PM_REMOVE) {
        MSG message{};
        // The equal bounds let just this message number through, so other messages posted to the
        // window are not mistaken for the test's own.
        if (!PeekMessageW(&message, window_, NOTE_MESSAGE, NOTE_MESSAGE, removal)) {
            message.message = WM_NULL;
        }
        return message;
    }

    HWND window_ = nullptr;
};

TEST_F(MessageQueue, PostedMessagesWaitInOrderUntilTaken) {
    ASSERT_TRUE(PostMessageW(window_, NOTE_MESSAGE, 1, 0));
    ASSERT_TRUE(PostMessageW(window_, NOTE_MESSAGE, 2, 0));
    EXPECT_TRUE(noted().empty());  // nothing runs before it is dispatched
    // Peeking with PM_NOREMOVE leaves the message queued, so the next call must give 1 again, not
    // 2.
    EXPECT_EQ(next(PM_NOREMOVE).wParam, 1u);
    const MSG first = next();
    EXPECT_EQ(first.hwnd, window_);
    EXPECT_EQ(first.wParam, 1u);
    EXPECT_EQ(DispatchMessageW(&first), 2);
    EXPECT_EQ(next().wParam, 2u);
    EXPECT_EQ(next().message, WM_NULL);
    EXPECT_THAT(noted(), ::testing::ElementsAre(1u));
}

TEST_F(MessageQueue, QuitComesAfterTheMessagesBeforeIt) {
    ASSERT_TRUE(PostMessageW(window_, NOTE_MESSAGE, 1, 0));
    // The quit is held back until no posted message is left, so the 2 posted after it is still
    // read first. The exit code 3 arrives as the wParam of WM_QUIT.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageW(window_, NOTE_MESSAGE, 2, 0));
    std::vector<WPARAM> seen;
    MSG message{};
    BOOL got = FALSE;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check of got
    // afterwards tells them apart.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (message.message == NOTE_MESSAGE) {
            seen.push_back(message.wParam);
        }
    }
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_THAT(seen, ::testing::ElementsAre(1u, 2u));
}

TEST_F(MessageQueue, PostFromAnotherThreadWakesTheOwner) {
    std::thread poster([window = window_] {
        // The pause lets the owner block in GetMessageW first, so the post has to wake it rather
        // than be found waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageW(window, NOTE_MESSAGE, 9, 0);
    });
    MSG message{};
    EXPECT_GT(GetMessageW(&message, window_, NOTE_MESSAGE, NOTE_MESSAGE), 0);
    EXPECT_EQ(message.wParam, 9u);
    poster.join();
}

TEST_F(MessageQueue, PostToAClosedWindowFails) {
    const HWND closed = openWindow(u"ChatterwickQueueTest", queueProcedure);
    closeWindow(closed);
    EXPECT_FALSE(PostMessageW(closed, NOTE_MESSAGE, 1, 0));
}

class FileRename : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / "chatterwick-rename-test";
        // Clears what a run that ended before TearDown may have left behind.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        write("from", "new");
        write("to", "old");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The temporary stream closes at the end of the statement, so the text is written out before a
    // rename.
    void write(const char* name, const char* text) { std::ofstream(folder_ / name) << text; }
    std::string read(const char* name) {
        std::ifstream in(folder_ / name);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    BOOL move(const char* from, const char* to, DWORD flags) {
        // Named strings keep the units alive until MoveFileExW returns.
        const std::u16string fromName = (folder_ / from).u16string();
        const std::u16string toName = (folder_ / to).u16string();
        return MoveFileExW(wideUnits(fromName.c_str()), wideUnits(toName.c_str()), flags);
    }

    std::filesystem::path folder_;
};

TEST_F(FileRename, ReplacesAnExistingFileOnlyWhenAsked) {
    EXPECT_FALSE(move("from", "to", 0));
    EXPECT_EQ(read("to"), "old");
    EXPECT_TRUE(move("from", "to", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read("to"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "from"));
    // The name goes through MoveFileExW as UTF-16 but is read back through std::filesystem, so a
    // wrongly converted name would read as empty.
    EXPECT_TRUE(move("to", "みどり", 0));
    EXPECT_EQ(read("みどり"), "new");
}

TEST_F(FileRename, MissingFileFails) {
    EXPECT_FALSE(move("missing", "to", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read("to"), "old");
}

}  // namespace
