// chatterwick-listen on Windows, as a process of its own beside the host:
// chatterwick-host plays the built-in demo with no window of its own while
// listeners in other processes receive what the plug-in sends; and senders in
// this process try it with every kind of bad message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "http_client.h"
#include "platform/win32_api.h"
#include "program_run.h"
#include "simulator_window.h"
#include "status_messages.h"
#include "tools/common/json_text.h"
#include "tools/common/utf8.h"
#include "tools/listen/http_answers.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::listen {
namespace {

using testing::bytesOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::listenerShows;
using testing::Shown;
using testing::simulatorWindowShows;
using ::testing::SizeIs;
using testing::statusText;

// Generous: Wine starts a process in well under a second, a loaded machine
// may take longer.
constexpr auto PATIENCE = std::chrono::seconds(60);

// Binary mode keeps line ends and UTF-16 bytes as they are on disk. A file that cannot be opened
// reads as empty, so callers may poll for one that does not exist yet.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until the file holds the bytes (its own thread writes it, beside the
// output); it reads as seldom as a program that shows the file would, since
// a reader that has the file open holds up its replacement.
bool fileHolds(const std::filesystem::path& path, const std::string& bytes) {
    // The contents are compared before the clock is looked at, so the file is read at least once
    // and a match found late still counts.
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (contents(path) != bytes) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Counts line ends, not lines: a last line still being written has no newline yet and is left out,
// so a caller that waits for a count gets whole lines.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Goes from UTF-8 to the wide text CreateProcessW takes, unit by unit, as wchar_t has 16 bits on
// Windows. Nothing inside is escaped, so an argument must hold no quotation mark and must not end
// in a backslash, which would escape the closing quote. Invalid UTF-8 becomes an empty argument.
std::wstring quoted(const std::string& argument) {
    const std::u16string wide = tool::decodeUtf8(argument).value_or(u"");
    return L"\"" + std::wstring(wide.begin(), wide.end()) + L"\"";
}

// A folder for one test, removed with the object. Declare it before the listeners that write into
// it: locals are destroyed in reverse order, so a listener is ended before its folder is deleted.
class Folder {
  public:
    Folder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id together keep tests, and runs of this program side by
        // side, out of each other's folders.
        path_ = std::filesystem::temp_directory_path() /
                (std::string("chatterwick-listen-") + test->name() + "-" +
                 std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        // The overload with an error code does not throw, which a destructor must not do. A file
        // still held open merely leaves the folder behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// chatterwick-listen.exe, built beside this test, its standard output and
// error in files.
class ListenerProcess {
  public:
    // Starts the program and returns once it has said it is listening, has ended, or PATIENCE has
    // run out. Failure is not thrown: `window()` is then null, which tests check before they send.
    // Tests of a listener that ends at once go straight to `exitStatus()`.
    ListenerProcess(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::string>& arguments)
        : out_(folder / (name + ".out")), err_(folder / (name + ".err")) {
        // The window is later looked up by its class, so the class must be the one the program was
        // told. The name is widened char by char, which is right for ASCII names only.
        const auto named = std::find(arguments.begin(), arguments.end(), "--class");
        if (named != arguments.end() && named + 1 != arguments.end()) {
            windowClass_.assign(named[1].begin(), named[1].end());
        }
        std::wstring command =
            quoted(hostkit::pathText(hostkit::executableDirectory() / "chatterwick-listen.exe"));
        for (const std::string& argument : arguments) {
            command += L" " + quoted(argument);
        }
        // TRUE makes the two file handles inheritable. Together with the TRUE passed to
        // CreateProcessW this lets the child write to them; without either its output would be
        // lost.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // FILE_SHARE_READ lets the test read the output while the child still has the file open
        // for writing, which the polling below depends on.
        const HANDLE outFile = CreateFileW(out_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE errFile = CreateFileW(err_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outFile;
        startup.hStdError = errFile;
        PROCESS_INFORMATION started{};
        // CreateProcessW may write into the command line it is given, hence the mutable `data()`
        // of a local string.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &started)) {
            process_ = started.hProcess;
            processId_ = started.dwProcessId;
            CloseHandle(started.hThread);
        }
        // The child has inherited handles of its own, so closing these does not cut off its
        // output.
        CloseHandle(outFile);
        CloseHandle(errFile);
        // It says "listening" once its window exists.
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        // A null process is ruled out first, so that `ended` has a handle to ask about. `ended(0)`
        // asks without waiting and stops the loop early for a program that gave up, as on a usage
        // error.
        while (process_ != nullptr && std::chrono::steady_clock::now() < deadline &&
               err().find("listening") == std::string::npos && !ended(0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        window_ = findWindow();
    }
    ~ListenerProcess() {
        // A listener still running here, for instance after a failed ASSERT left the test early,
        // is killed so that it does not outlive the test. One that ended by itself only has its
        // handle closed.
        if (process_ != nullptr) {
            if (!ended(0)) {
                TerminateProcess(process_, 99);
            }
            CloseHandle(process_);
        }
    }
    // A copy would close the same process handle a second time.
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    HWND window() const { return window_; }
    std::string out() const { return contents(out_); }
    std::string err() const { return contents(err_); }

    // Waits until it has printed this many lines.
    bool waitForLines(std::size_t lines) const {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (lineCount(out()) < lines) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Sends WM_COPYDATA as another program would. The call returns only when the window has
    // answered or 30 seconds have passed, so `bytes` need not live longer than the call. With
    // `nullData` the size stays that of `bytes` while the pointer is null, a message that
    // contradicts itself. A send that fails or times out gives 0.
    LRESULT send(ULONG_PTR dwData, const std::string& bytes, bool nullData = false) const {
        COPYDATASTRUCT data{dwData, static_cast<DWORD>(bytes.size()),
                            nullData ? nullptr : const_cast<char*>(bytes.data())};
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                            30000, &result);
        return static_cast<LRESULT>(result);
    }

    // Posts WM_CLOSE and waits for the end; the exit status, -1 when it did not end.
    int close() const {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return exitStatus();
    }
    int exitStatus() const {
        // Waits for as long as PATIENCE allows; -1 therefore means that the process was still
        // running, not that it returned -1.
        if (!ended(static_cast<DWORD>(std::chrono::milliseconds(PATIENCE).count()))) {
            return -1;
        }
        DWORD status = 0;
        GetExitCodeProcess(process_, &status);
        return static_cast<int>(status);
    }

  private:
    // With 0 it polls; with a longer time it blocks until the process ends or that time is over.
    bool ended(DWORD milliseconds) const {
        return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
    }

    // Carries the search into the callback and its result back out, since EnumWindows hands on
    // just one LPARAM.
    struct WindowSearch {
        DWORD processId;
        std::wstring windowClass;
        HWND found;
    };

    static BOOL CALLBACK noteWindowOfProcess(HWND window, LPARAM argument) {
        auto& search = *reinterpret_cast<WindowSearch*>(argument);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        // The class alone would not do: two listeners can have windows of the same class at once,
        // as in the first test, and only the process id tells them apart.
        if (owner == search.processId && search.windowClass == name) {
            search.found = window;
            // FALSE ends the enumeration at the first match; EnumWindows then reports FALSE
            // itself, which is why its result is not looked at.
            return FALSE;
        }
        return TRUE;
    }

    HWND findWindow() const {
        WindowSearch search{processId_, windowClass_, nullptr};
        EnumWindows(noteWindowOfProcess, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    std::filesystem::path out_;
    std::filesystem::path err_;
    // The class the program uses without `--class`; the first test finds the same name in the
    // program's own message.
    std::wstring windowClass_ = L"MsnMsgrUIManager";
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    // Stays null when no window of this process and class was found.
    HWND window_ = nullptr;
};

// Reads the output of `--json`, where each line is an object of its own, into the same form as the
// readable output so that both can be compared with one expectation.
std::vector<Shown> jsonShows(const std::string& output) {
    std::vector<Shown> shown;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto object = tool::Json::parse(line);
        shown.push_back({object["on"].get<bool>(), object["text"].get<std::string>()});
    }
    return shown;
}

TEST(ListenerProcess, TwoListenersShowWhatTheSimulatorsWindowShows) {
    // The simulator's own window gives the expectation. Colours are off so that its output is
    // plain text to read.
    const tool::ProgramRun simulator = tool::runToolProgram({"--color", "never"});
    ASSERT_EQ(simulator.status, 0);
    const std::vector<Shown> expected = simulatorWindowShows(simulator.out);
    // The fixed count keeps the comparison from passing on two empty lists if the simulator's
    // output could no longer be read.
    ASSERT_THAT(expected, SizeIs(6)) << simulator.out;

    const Folder folder;
    const auto file = folder.path() / "now.txt";
    // Both run without `--class`, so two windows of the same class exist and each must get every
    // message. They have to be up before the demo plays.
    const ListenerProcess readable(folder.path(), "readable", {});
    const ListenerProcess json(
        folder.path(), "json",
        {"--json", "--file", hostkit::pathText(file), "--off-text", "(away)"});
    ASSERT_NE(readable.window(), nullptr) << readable.err();
    ASSERT_NE(json.window(), nullptr) << json.err();

    const tool::ProgramRun demo = tool::runToolProgram({"--no-window"});
    EXPECT_EQ(demo.status, 0);
    EXPECT_THAT(demo.out, ::testing::Not(HasSubstr("\n  messenger ")));  // no window of its own
    // Closing comes only after all the lines are there, so the WM_CLOSE cannot overtake a message
    // of the demo.
    EXPECT_TRUE(readable.waitForLines(expected.size()));
    EXPECT_TRUE(json.waitForLines(expected.size()));
    EXPECT_EQ(readable.close(), 0);
    EXPECT_EQ(json.close(), 0);

    EXPECT_THAT(listenerShows(readable.out()), ElementsAreArray(expected));
    EXPECT_THAT(jsonShows(json.out()), ElementsAreArray(expected));
    EXPECT_EQ(contents(file), "(away)");
    EXPECT_EQ(readable.err(),
              "chatterwick-listen: listening as a window of class \"MsnMsgrUIManager\"\n");
}

// The wide command line: a --file in a folder named in Japanese with blanks
// reaches the system whole.
TEST(ListenerProcess, FileInAJapaneseFolderWithBlanks) {
    const Folder folder;
    // The folder and file names hold blanks as well as Japanese, so both the quoting and the wide
    // conversion of the command line are put to the test.
    const auto japanese = folder.path() / hostkit::pathFromText("ホスト テスト");
    std::filesystem::create_directories(japanese);
    const auto file = japanese / hostkit::pathFromText("今の 文.txt");
    const ListenerProcess listener(
        folder.path(), "japanese",
        {"--class", "ListenJapaneseClass", "--file", hostkit::pathText(file)});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    EXPECT_EQ(listener.send(1351, bytesOf(statusText(true, u"みどり"))), TRUE);
    // The line appears in the output independently of the file, hence the separate wait for the
    // file's contents next.
    ASSERT_TRUE(listener.waitForLines(1));
    EXPECT_TRUE(fileHolds(file, "みどり")) << contents(file);
    EXPECT_EQ(listener.close(), 0);
}

TEST(ListenerProcess, FileHoldsTheLastTextThenTheOffText) {
    const Folder folder;
    const auto file = folder.path() / "now.txt";
    const ListenerProcess listener(
        folder.path(), "file",
        {"--class", "ListenFileClass", "--file", hostkit::pathText(file), "--off-text", "(away)"});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    EXPECT_EQ(listener.send(1351, bytesOf(statusText(true, u"Listening to the rain ♪"))), TRUE);
    ASSERT_TRUE(listener.waitForLines(1));
    EXPECT_TRUE(fileHolds(file, "Listening to the rain ♪")) << contents(file);
    listener.send(1351, bytesOf(statusText(false, u"Emily")));
    ASSERT_TRUE(listener.waitForLines(2));
    EXPECT_TRUE(fileHolds(file, "(away)")) << contents(file);
    listener.send(1351, bytesOf(statusText(true, u"みどり")));
    ASSERT_TRUE(listener.waitForLines(3));
    EXPECT_EQ(listener.close(), 0);
    // Read once without waiting: the process has ended, so nothing can write to the file any more.
    // The last status was "on", so "(away)" must come from the ending itself.
    EXPECT_EQ(contents(file), "(away)");  // after the end no ghost talks
    EXPECT_EQ(listener.out(), "on: Listening to the rain ♪\noff: Emily\non: みどり\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Just the listener's two output files and the text file may be left; a leftover from
    // replacing the file would show up here.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("file.out", "file.err", "now.txt"));
}

TEST(ListenerProcess, HostileSendersNeverStopIt) {
    const Folder folder;
    // Only messages that are shown count towards `--count 4`. Of the ten sent below these are the
    // 1st, 6th, 9th and 10th, so the bad ones in between must neither count nor end the listener.
    const ListenerProcess listener(folder.path(), "hostile",
                                   {"--class", "ListenHostileClass", "--count", "4"});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    const std::string good = bytesOf(statusText(true, u"first"));
    listener.send(1351, good);
    listener.send(7, good);
    listener.send(1351, "");
    // Message 4: a size above zero with a null pointer.
    listener.send(1351, good, true);
    // Seven bytes cut a UTF-16 unit of two bytes in half, which is reported as an odd size.
    listener.send(1351, good.substr(0, 7));
    // The false leaves out the terminating U+0000. The message is noted in the error output, yet
    // still shown as "second".
    listener.send(1351, bytesOf(statusText(true, u"second"), false));
    listener.send(1351, bytesOf(u"no fields at all"));
    // 1 << 19 is 524288 units, the number the report must name. At two bytes each that is 1 MiB,
    // within the size bound, so it is refused for its content.
    listener.send(1351, bytesOf(std::u16string(1 << 19, u'a')));
    // The placeholder's number is too large even for 64 bits. It must come out as plain text
    // instead of being taken as an index.
    listener.send(1351, bytesOf(u"Chatterwick\\0Music\\01\\0{99999999999999999999}\\0x\\0\\0"));
    listener.send(1351, bytesOf(statusText(false, u"last")));
    // The fourth status message ends it by itself.
    EXPECT_EQ(listener.exitStatus(), 0);
    EXPECT_EQ(listener.out(), "on: first\non: second\non: {99999999999999999999}\noff: last\n");
    const std::string err = listener.err();
    for (const char* report :
         {"message 2: dwData 7", "message 3: cbData 0", "message 5: cbData 7 is odd",
          "message 6: no terminating U+0000", "message 7: not a status",
          "message 8: not a status message (524288 units"}) {
        EXPECT_THAT(err, HasSubstr(report));
    }
}

// Up to the bound a message is read whole; past it, ignored with a note.
// Neither ends the listener, whatever the system's message call makes of it:
// Wine brings a message of more than about 2,080,000 bytes over to no
// window (its GetMessageW answers -1 for it), which the listener notes.
TEST(ListenerProcess, LongMessagesAreReadUpToTheBoundAndNoneEndsIt) {
    const Folder folder;
    const ListenerProcess listener(folder.path(), "long",
                                   {"--class", "ListenLongClass", "--count", "3"});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    // Two bytes a unit make 2,000,000 bytes, which with the other fields still lies under the
    // limit described above, so this one arrives everywhere.
    const std::u16string underWinesBound(1'000'000, u'a');
    listener.send(1351, bytesOf(statusText(true, underWinesBound)));
    // The first text takes 2 MiB, under the listener's bound but over what Wine brings across. The
    // second fills MAX_MESSAGE_BYTES by itself, so the fields around it push the message past the
    // bound.
    for (const std::size_t units : {std::size_t{1} << 20, MAX_MESSAGE_BYTES / 2}) {
        listener.send(1351, bytesOf(statusText(true, std::u16string(units, u'b'))));
    }
    listener.send(1351, bytesOf(statusText(false, u"after")));
    // Where the 2 MiB message arrived, "after" was already the third one shown and this may find
    // no window any more, so the result is not checked.
    listener.send(1351, bytesOf(statusText(false, u"last")));
    EXPECT_EQ(listener.exitStatus(), 0);
    const std::string out = listener.out();
    // An ASSERT, because the next check cuts the output at this length. On failure it prints the
    // size, not a million letters.
    ASSERT_TRUE(out.starts_with("on: " + std::string(underWinesBound.size(), 'a') + "\n"))
        << out.size();
    const std::string err = listener.err();
    // Wine is recognised by what the listener noted, not by asking the system, so the check
    // follows what really happened to the messages.
    const bool wine = err.find("could not give the window its next message") != std::string::npos;
    const std::string twoMiB = "on: " + std::string(std::size_t{1} << 20, 'b') + "\n";
    // The third message shown ends it: "after" natively, "last" where the 2 MiB one was lost.
    EXPECT_EQ(out.substr(underWinesBound.size() + 5),
              wine ? "off: after\noff: last\n" : twoMiB + "off: after\n");
    if (!wine) {
        EXPECT_THAT(err, HasSubstr("more than the 4194304 bytes a status message may have"));
    }
}

// The delays of a client of /events: each of `count` messages sent
// `every` apart, from the send to its event.
struct Delays {
    double medianMs = 0;
    double maxMs = 0;
};

// Sends the messages and watches for them on a single stream, so both ends of each delay are read
// from the same clock. A message that never arrives fails the test and ends the series; the result
// then covers those before it.
Delays eventDelays(const ListenerProcess& listener, std::uint16_t port, int count,
                   std::chrono::milliseconds every) {
    testing::HttpClient client(port);
    client.send(testing::request(port, "GET", "/events"));
    // The first event comes without a message being sent. Waiting for it makes sure that the
    // stream is in place before the clock matters.
    EXPECT_TRUE(client.readUntil("data: "));
    std::vector<double> delays;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        // Counted from the planned time, not from now, so one slow message does not shift the
        // rest: 100 messages 10 ms apart are planned over about a second.
        next += every;
        const std::string text = "message " + std::to_string(i);
        const auto sent = std::chrono::steady_clock::now();
        listener.send(1351, bytesOf(statusText(true, tool::decodeUtf8(text).value_or(u""))));
        // The client keeps everything it has received, so each text needs its own number or an
        // earlier event would match. The closing quote keeps "message 1" from matching "message
        // 10".
        if (!client.readUntil("\"text\":\"" + text + "\"")) {
            ADD_FAILURE() << text << " never reached the client";
            break;
        }
        delays.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count());
    }
    if (delays.empty()) {
        return {};
    }
    std::sort(delays.begin(), delays.end());
    // Relies on the sorting. Of 100 delays this takes index 50, the upper of the two middle ones,
    // and the last as the maximum.
    return {delays[delays.size() / 2], delays.back()};
}

// The port is 0 on the command line, so the system picks one and the program's message is the way
// to learn it. 0 means that the message was not found. The file is read once without waiting, so
// the message must be there by the time the constructor has seen "listening".
std::uint16_t servedPort(const ListenerProcess& listener) {
    const std::string mark = "serving the page at http://127.0.0.1:";
    const std::string err = listener.err();
    const std::size_t at = err.find(mark);
    return at == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::stoul(err.substr(at + mark.size())));
}

// Generous against a loaded machine: the file's own delays were seconds.
constexpr double MEDIAN_BOUND_MS = 500;

TEST(ListenerProcess, HeldFileNeverDelaysThePage) {
    const Folder folder;
    const auto file = folder.path() / "now.txt";
    const ListenerProcess listener(folder.path(), "held",
                                   {"--class", "ListenHeldClass", "--serve", "127.0.0.1:0",
                                    "--file", hostkit::pathText(file)});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    const std::uint16_t port = servedPort(listener);
    ASSERT_NE(port, 0) << listener.err();
    // A reader that keeps the file open without letting it be replaced.
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // OPEN_EXISTING succeeds only if the listener has already created the file, before any message
    // came.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // 100 messages, 10 ms apart, all while the file is held.
    const Delays delays = eventDelays(listener, port, 100, std::chrono::milliseconds(10));
    CloseHandle(held);
    std::cout << "held file: a client's delay " << delays.medianMs << " ms median, " << delays.maxMs
              << " ms max over 100 messages at 100 a second\n";
    // The median is bounded, not the maximum, so that a few hiccups of a loaded machine do not
    // fail the test.
    EXPECT_LT(delays.medianMs, MEDIAN_BOUND_MS);
    // Shows that the open handle really blocked the file; otherwise the delays would prove
    // nothing.
    EXPECT_THAT(listener.err(), HasSubstr("cannot replace"));
    // Once let go, the file holds the newest text.
    EXPECT_TRUE(fileHolds(file, "message 99")) << contents(file);
    EXPECT_EQ(listener.close(), 0);
}

TEST(ListenerProcess, FullPlacesOfStreamsKeepAGoodClientPrompt) {
    const Folder folder;
    const ListenerProcess listener(folder.path(), "streams",
                                   {"--class", "ListenStreamsClass", "--serve", "127.0.0.1:0"});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    const std::uint16_t port = servedPort(listener);
    ASSERT_NE(port, 0) << listener.err();
    // Held by pointer because an HttpClient owns its io_context and cannot be moved when the
    // vector grows.
    std::vector<std::unique_ptr<testing::HttpClient>> others;
    // One place fewer than MAX_CLIENTS, as `eventDelays` takes the last one with its own client.
    for (std::size_t i = 0; i + 1 < MAX_CLIENTS; ++i) {
        others.push_back(std::make_unique<testing::HttpClient>(port));
        others.back()->send(testing::request(port, "GET", "/events"));
        // The first event shows that this client has its place. After that nobody reads from it,
        // so its events pile up unread while the good client is measured.
        ASSERT_TRUE(others.back()->readUntil("data: ")) << "client " << i;
    }
    const Delays delays = eventDelays(listener, port, 200, std::chrono::milliseconds(10));
    std::cout << MAX_CLIENTS << " stream clients: the good one's delay " << delays.medianMs
              << " ms median, " << delays.maxMs << " ms max over 200 messages at 100 a second\n";
    EXPECT_LT(delays.medianMs, MEDIAN_BOUND_MS);
    EXPECT_EQ(listener.close(), 0);
}

TEST(ListenerProcess, FileInAMissingFolderEndsItAtOnceNamingTheFolder) {
    const Folder folder;
    const auto missing = folder.path() / "missing";
    const ListenerProcess listener(
        folder.path(), "missing",
        {"--class", "ListenMissingClass", "--file", hostkit::pathText(missing / "now.txt")});
    // The constructor returns early here because the process ends without ever saying "listening",
    // so there is no window to check.
    EXPECT_EQ(listener.exitStatus(), 1);
    EXPECT_THAT(listener.err(),
                HasSubstr("the folder " + hostkit::pathText(missing) + " does not exist ("));
    EXPECT_THAT(listener.err(), ::testing::Not(HasSubstr("listening")));
}

TEST(ListenerProcess, ServesTheStatusOverLoopback) {
    const Folder folder;
    const ListenerProcess listener(
        folder.path(), "served",
        {"--class", "ListenServedClass", "--serve", "127.0.0.1:0", "--off-text", "(away)"});
    ASSERT_NE(listener.window(), nullptr) << listener.err();
    const std::string mark = "serving the page at http://127.0.0.1:";
    const std::string err = listener.err();
    ASSERT_THAT(err, HasSubstr(mark));
    const auto port =
        static_cast<std::uint16_t>(std::stoul(err.substr(err.find(mark) + mark.size())));
    // Before any message the status is off and carries the off text. The raw string has the
    // delimiter `j` because `(away)"` contains the sequence that would end a plain one.
    EXPECT_THAT(testing::exchange(port, testing::request(port, "GET", "/status")),
                HasSubstr(R"j({"on":false,"text":"(away)")j"));
    listener.send(1351, bytesOf(statusText(true, u"みどり ♪")));
    ASSERT_TRUE(listener.waitForLines(1));
    EXPECT_THAT(testing::exchange(port, testing::request(port, "GET", "/status")),
                HasSubstr(R"({"on":true,"text":"みどり ♪")"));
    // The port is right and only the name in Host is foreign, so the name alone must bring the
    // refusal with status 421.
    EXPECT_THAT(testing::exchange(port, "GET /status HTTP/1.1\r\nHost: evil.example:" +
                                            std::to_string(port) + "\r\n\r\n"),
                ::testing::StartsWith("HTTP/1.1 421 "));
    EXPECT_EQ(listener.close(), 0);
}

TEST(ListenerProcess, UsageErrorEndsWithStatusTwo) {
    const Folder folder;
    const ListenerProcess listener(folder.path(), "usage", {"--encoding", "latin-1"});
    EXPECT_EQ(listener.exitStatus(), 2);
    // The whole error output is compared, so nothing but this one line may be printed.
    EXPECT_EQ(listener.err(), "chatterwick-listen: --encoding takes utf-8 or utf-16\n");
    EXPECT_EQ(listener.out(), "");
}

}  // namespace
}  // namespace chatterwick::listen
