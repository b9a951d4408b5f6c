// The listener itself in a thread of this process, fed by hand and by the
// plug-in through the host simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "listen_fixtures.h"
#include "listener_thread.h"
#include "platform/peer_api.h"
#include "simulator_window.h"
#include "status_messages.h"
#include "tools/common/json_text.h"
#include "tools/listen/listen_options.h"
#include "tools/listen/listener.h"
#include "tools/listen/text_file.h"
#include "tools/tool_main.h"

namespace chatterwick::listen {
namespace {

using testing::bytesOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::HeldOutput;
using testing::listenerShows;
using testing::ListenerThread;
using testing::Shown;
using testing::simulatorWindowShows;
using ::testing::SizeIs;
using testing::statusText;
using testing::windowsOfClass;

// The listener in a thread of this process.

TEST(Listener, BadInputNeverStopsIt) {
    // Message numbers in the expected reports count each send from 1, the good one included, so
    // adding or moving a send changes them all. The tenth, well-formed message proves that nine
    // earlier ones left the listener running.
    ListenerThread listener({"--class", "ListenHostile"}, u"ListenHostile");
    ASSERT_NE(listener.window(), nullptr);
    const std::string good = bytesOf(statusText(true, u"first"));
    EXPECT_EQ(listener.send(statusText(true, u"first")), TRUE);
    listener.send(7, good);
    listener.send(STATUS_MESSAGE_DATA, "");
    listener.send(STATUS_MESSAGE_DATA, good, true);
    listener.send(STATUS_MESSAGE_DATA, good.substr(0, 7));
    // Passing false leaves off the terminating U+0000. This is the one message that is both
    // reported and shown: "second" appears in the output as well as in the error text.
    listener.send(STATUS_MESSAGE_DATA, bytesOf(statusText(true, u"second"), false));
    listener.send(u"no fields at all");
    // 1 << 19 is 524288 units, the figure the report for message 8 must give.
    listener.send(std::u16string(1 << 19, u'a'));
    // The number in braces is too large for any 64-bit integer. The listener must print the
    // placeholder as it stands, neither overflowing nor taking it for the argument x.
    listener.send(u"Chatterwick\\0Music\\01\\0{99999999999999999999}\\0x\\0\\0");
    listener.send(statusText(false, u"last"));
    // The listener has to end before its status and output are compared, so that everything sent
    // has been written by then.
    listener.close();
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(listener.out(), "on: first\non: second\non: {99999999999999999999}\noff: last\n");
    const std::string err = listener.err();
    for (const char* report :
         {"message 2: dwData 7", "message 3: cbData 0", "message 4: no data",
          "message 5: cbData 7 is odd", "message 6: no terminating U+0000",
          "message 7: not a status", "message 8: not a status message (524288 units"}) {
        EXPECT_THAT(err, HasSubstr(report));
    }
}

// With a count of 2, a message that is not a status must not use up a place. If "not one" were
// counted, the listener would end after "a" and the list would lack "b".
TEST(Listener, CountEndsItAndLaterMessagesAreNotShown) {
    ListenerThread listener({"--class", "ListenCount", "--count", "2", "--json"}, u"ListenCount");
    ASSERT_NE(listener.window(), nullptr);
    listener.send(u"not one");
    listener.send(statusText(true, u"a"));
    listener.send(statusText(true, u"b"));
    // Nothing here asks the listener to close, so join returns only because the count was reached.
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(listener.out());
        for (std::string line; std::getline(in, line);) {
            // Each output line is parsed by itself, so with --json every line must be a complete
            // JSON value with a text field.
            all.push_back(tool::Json::parse(line)["text"].get<std::string>());
        }
        return all;
    }();
    EXPECT_THAT(lines, ElementsAre("a", "b"));
    EXPECT_TRUE(windowsOfClass(u"ListenCount").empty());
}

#ifndef _WIN32
// The stand-in takes SIGINT for Ctrl-C.
TEST(Listener, CtrlCEndsIt) {
    ListenerThread listener({"--class", "ListenCtrlC"}, u"ListenCtrlC");
    ASSERT_NE(listener.window(), nullptr);
    listener.send(statusText(true, u"before"));
    // The signal is raised in the test's own process, so the listener must have its handler in
    // place by now; the default action would end the whole test program. The message sent before
    // it must still be printed.
    std::raise(SIGINT);
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(listener.out(), "on: before\n");
}
#endif

// Calls listen directly on the test's thread with hand-made options. It must return by itself,
// since nothing here could close a window or stop a message loop.
TEST(Listener, WindowThatCannotBeMadeEndsWithStatusOne) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    ListenOptions options;
    options.windowClass.clear();  // no window opens without a class name
    EXPECT_EQ(listen(options, io), 1);
    EXPECT_THAT(err.str(), HasSubstr("cannot open a window"));
}

TEST(Listener, UsageTextOnlyWithHelp) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--help"}, io), 0);
    EXPECT_THAT(out.str(), HasSubstr("Usage: chatterwick-listen"));
    // Fresh streams keep the help text out of the second run, whose output is compared in full: a
    // usage error returns 2 and writes to the error stream only.
    std::ostringstream out2;
    std::ostringstream err2;
    const tool::ToolIo io2{in, out2, err2, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--count"}, io2), 2);
    EXPECT_EQ(out2.str(), "");
    EXPECT_EQ(err2.str(), "chatterwick-listen: --count needs a value\n");
}

// Adds nothing to the fixture; it gives the tests below their own suite name, while the folder and
// the file helpers come from TextFile.
class ListenerFile : public TextFile {};

// Waits, within a generous bound, until the file holds the bytes; it reads as
// seldom as a program that shows the file would, since on Windows a reader
// that has the file open holds up its replacement.
bool fileComesToHold(const std::filesystem::path& path, const std::string& bytes) {
    // 1200 waits of 50 ms make about a minute, plus the time the reads take. The file is read
    // before the first wait, so one that already holds the bytes costs no delay.
    for (int wait = 0; wait < 1200; ++wait) {
        if (TextFile::contents(path) == bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Three runs share one path and one window class. The inner scopes destroy each listener before
// the next opens its window, and each run starts with the file its predecessor left.
TEST_F(ListenerFile, HoldsTheOffTextFromTheStartEachTextAndTheOffTextAfterTheEnd) {
    const auto path = folder_ / "now.txt";
    {
        ListenerThread listener({"--class", "ListenFile", "--file", path.string()}, u"ListenFile");
        ASSERT_NE(listener.window(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(path));  // there, and empty, before any message
        EXPECT_EQ(contents(path), "");
        listener.send(statusText(true, u"Listening to the rain ♪"));
        // This is not a status, so it must leave the file as the message before it made it.
        listener.send(u"ignored");
        EXPECT_TRUE(fileComesToHold(path, "Listening to the rain ♪")) << listener.err();
        listener.close();
        // No waiting here, unlike after a send: once close returns, the off text must already be
        // in place.
        EXPECT_EQ(contents(path), "");
    }
    {
        ListenerThread listener({"--class", "ListenFile", "--file", path.string(), "--off-text",
                                 "(away)", "--encoding", "utf-16"},
                                u"ListenFile");
        // The first run left the file empty, so finding "(away)" in UTF-16 before any message
        // proves that the off text is written at the start, in the chosen encoding.
        EXPECT_EQ(contents(path), fileBytes(u"(away)", FileEncoding::utf16));
        listener.send(statusText(true, u"a, み"));
        EXPECT_TRUE(fileComesToHold(path, fileBytes(u"a, み", FileEncoding::utf16)));
        listener.close();
        EXPECT_EQ(contents(path), fileBytes(u"(away)", FileEncoding::utf16));
    }
    // The count reached ends it as WM_CLOSE does.
    ListenerThread listener(
        {"--class", "ListenFile", "--file", path.string(), "--off-text", "(away)", "--count", "1"},
        u"ListenFile");
    listener.send(statusText(true, u"a, み"));
    listener.join();
    EXPECT_EQ(listener.out(), "on: a, み\n");
    EXPECT_EQ(contents(path), "(away)");
    // Replacing the file must leave no other file behind in the folder.
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

// One way for the folder of the --file path to be unusable: it does not exist, or a plain file has
// its name.
struct UnwritableCase {
    const char* name;
    const char* folder;  // below the test's folder
    bool folderIsAFile;
};

class UnwritableFile : public TextFile, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, EndsTheListenerAtOnceNamingTheFolder) {
    const UnwritableCase& c = GetParam();
    const auto folder = folder_ / c.folder;
    if (c.folderIsAFile) {
        ASSERT_EQ(replaceFile(folder, "x"), "");
    }
    // The listener runs on the test's own thread, so it has to give up by itself; if it went on to
    // wait for messages, the test would hang.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(
        runListener({"--class", "ListenUnwritable", "--file", (folder / "now.txt").string()}, io),
        1);
    EXPECT_THAT(err.str(), HasSubstr("chatterwick-listen: cannot write "));
    EXPECT_THAT(err.str(), HasSubstr("the folder " + folder.string()));
    // The failure must come before the listener announces itself, and no window of its class may
    // remain.
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("listening")));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(windowsOfClass(u"ListenUnwritable").empty());
}

// The last argument names each case after its name field, which therefore has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Listen, UnwritableFile,
                         ::testing::Values(UnwritableCase{"MissingFolder", "missing", false},
                                           UnwritableCase{"FolderIsAFile", "plain.txt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the output is held, each send must still be taken within SEND_LIMIT; the text is compared
// after the release, which also checks that nothing was lost or reordered.
TEST_F(ListenerFile, HeldOutputNeverHoldsTheSender) {
    const auto path = folder_ / "now.txt";
    constexpr int MESSAGES = 20;
    // Declared before the listener so that it is destroyed after it; the listener's thread writes
    // to it until the end.
    HeldOutput held;
    ListenerThread listener(
        {"--class", "ListenHeld", "--file", path.string(), "--count", std::to_string(MESSAGES)},
        u"ListenHeld", {}, &held);
    ASSERT_NE(listener.window(), nullptr);
    std::string expected;
    int taken = 0;
    for (; taken < MESSAGES; ++taken) {
        const std::string number = std::to_string(taken);
        if (!listener.sendWithin(
                statusText(true, u"text " + std::u16string(number.begin(), number.end())),
                SEND_LIMIT)) {
            break;
        }
        expected += "on: text " + number + "\n";
    }
    EXPECT_EQ(taken, MESSAGES) << "the listener did not take a message while its output was held";
    // Must come before join or close, since the listener cannot finish writing while its output is
    // held.
    held.release();
    // If a send failed, the count of 20 is never reached and join would wait forever, so the
    // listener is closed instead.
    if (taken == MESSAGES) {
        listener.join();  // --count: it ends once the last message is written
    } else {
        listener.close();
    }
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(held.text(), expected);
    EXPECT_EQ(contents(path), "");  // the off text, after the end
}

TEST_F(ListenerFile, WaitingBoundCountsMessagesAsWellAsBytes) {
    constexpr std::size_t BEYOND = 10;
    HeldOutput held;
    ListenerThread listener({"--class", "ListenWaiting"}, u"ListenWaiting", {}, &held);
    ASSERT_NE(listener.window(), nullptr);
    listener.send(statusText(true, u"held"));
    // Once a writer is stuck on "held", that message no longer takes a waiting place. Exactly
    // MAX_WAITING_MESSAGES of the following ones then fit and the last 10 are lost; without this
    // wait the number could differ from run to run.
    held.waitForAWriter();
    // Short messages, far from the bound in bytes: only their number stops them.
    const std::string bytes = bytesOf(statusText(true, u"a"));
    for (std::size_t i = 0; i < MAX_WAITING_MESSAGES + BEYOND; ++i) {
        listener.send(STATUS_MESSAGE_DATA, bytes);
    }
    held.release();
    listener.close();
    EXPECT_THAT(listener.err(), HasSubstr(std::to_string(BEYOND) + " message(s) lost"));
}

// The plug-in, through the host simulator's built-in demo.

std::string simulatorRun(const std::vector<std::string>& arguments) {
    // Runs the simulator to its end with empty input and returns what it printed. A status other
    // than 0 fails the calling test but does not stop it.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(tool::runTool(arguments, io), 0) << err.str();
    return out.str();
}

TEST(ListenerWithThePlugin, ShowsWhatTheSimulatorsWindowShows) {
    const std::vector<Shown> expected = simulatorWindowShows(simulatorRun({"--color", "never"}));
    // Stops the test on a wrong size, as front and back may not be called on an empty vector.
    ASSERT_THAT(expected, SizeIs(6));
    EXPECT_EQ(expected.front(), (Shown{true, "Emily"}));
    EXPECT_EQ(expected.back(), (Shown{false, "みどり"}));

    ListenerThread first({}, u"MsnMsgrUIManager");
    // Both windows have the same class, so the second listener is given the first one's window to
    // tell its own apart. Both must receive every message, not just the window found first.
    ListenerThread second({}, u"MsnMsgrUIManager", {first.window()});
    ASSERT_NE(first.window(), nullptr);
    ASSERT_NE(second.window(), nullptr);
    simulatorRun({"--no-window"});
    first.close();
    second.close();
    EXPECT_THAT(listenerShows(first.out()), ElementsAreArray(expected));
    EXPECT_THAT(listenerShows(second.out()), ElementsAreArray(expected));
    // An exact comparison: a report about any message from the plug-in would add to this text and
    // fail the test.
    EXPECT_EQ(first.err(),
              "chatterwick-listen: listening as a window of class \"MsnMsgrUIManager\"\n");
}

}  // namespace
}  // namespace chatterwick::listen
