// chatterwick-listen on the stand-in: the reader and the formatter as tables
// of cases, its command line and its file, and the listener itself in a
// thread of this process, fed by hand and by the plug-in through the host
// simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "platform/peer_api.h"
#include "simulator_window.h"
#include "status_messages.h"
#include "tools/common/json_text.h"
#include "tools/listen/listen_options.h"
#include "tools/listen/listener.h"
#include "tools/listen/status_reading.h"
#include "tools/listen/text_file.h"
#include "tools/tool_main.h"

namespace chatterwick::listen {
namespace {

using testing::bytesOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::listenerShows;
using testing::Shown;
using testing::simulatorWindowShows;
using ::testing::SizeIs;
using testing::statusText;

ReceivedMessage messageOf(std::u16string_view text) {
    const std::string bytes = bytesOf(text);
    return {STATUS_MESSAGE_DATA, bytes.size(), true, bytes};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text + "\n";
    }
    return all;
}

// ---- the formatter ----

struct FormatCase {
    const char* name;
    std::u16string format;
    std::vector<std::u16string> values;
    std::u16string shown;
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, PutTheValuesInPlace) {
    const FormatCase& c = GetParam();
    bool cut = true;
    EXPECT_EQ(applyFormat(c.format, c.values, &cut), c.shown);
    EXPECT_FALSE(cut);
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, Formats,
    ::testing::Values(
        FormatCase{"One", u"{0}", {u"hello, Bee"}, u"hello, Bee"},
        FormatCase{"AroundText", u"Now: {0}!", {u"rain"}, u"Now: rain!"},
        FormatCase{"TwoInOrder", u"{0} - {1}", {u"a", u"b"}, u"a - b"},
        FormatCase{"Reversed", u"{1} / {0}", {u"a", u"b"}, u"b / a"},
        FormatCase{"Repeated", u"{0}{0}", {u"ab"}, u"abab"},
        FormatCase{"NoValueForIt", u"{0} {1}", {u"a"}, u"a {1}"},
        FormatCase{"NeverClosed", u"{0} {1", {u"a", u"b"}, u"a {1"},
        FormatCase{"NoDigits", u"{} {x} {-1}", {u"a"}, u"{} {x} {-1}"},
        FormatCase{"LeadingZeros", u"{00}", {u"a"}, u"a"},
        FormatCase{"HugeNumber", u"{99999999999999999999}{0}", {u"a"}, u"{99999999999999999999}a"},
        FormatCase{"LargestIndexDigits", u"{999999999}", {u"a"}, u"{999999999}"},
        FormatCase{"BraceBeforeAPlaceholder", u"{{0}}", {u"a"}, u"{a}"},
        FormatCase{"LoneBraceAtTheEnd", u"a{", {u"x"}, u"a{"},
        FormatCase{"EmptyFormat", u"", {u"a"}, u""},
        FormatCase{"EmptyValue", u"[{0}]", {u""}, u"[]"},
        FormatCase{"ValueWithAPlaceholderIsNotReadAgain", u"{0}", {u"{0}"}, u"{0}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Formats, RepeatedPlaceholdersAreCutAtTheBound) {
    const std::u16string value(1000, u'x');
    std::u16string format;
    for (int i = 0; i < 5000; ++i) {
        format += u"{0}";
    }
    bool cut = false;
    const std::u16string shown = applyFormat(format, {value}, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(shown.size(), MAX_SHOWN_UNITS);
}

// ---- the reader ----

struct ReaderCase {
    const char* name;
    ReceivedMessage message;
    bool shown;
    bool on = false;
    std::u16string text = {};
    std::vector<std::string> problems = {};  // a part of each reported sentence, in order
    std::optional<std::u16string> format = std::nullopt;
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ShowsOrIgnoresEachMessage) {
    const ReaderCase& c = GetParam();
    const Reading reading = readMessage(c.message, c.format);
    ASSERT_EQ(reading.shown.has_value(), c.shown) << joined(reading.problems);
    if (reading.shown) {
        EXPECT_EQ(reading.shown->fields.on, c.on);
        EXPECT_EQ(reading.shown->text, c.text);
    }
    ASSERT_THAT(reading.problems, SizeIs(c.problems.size())) << joined(reading.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_THAT(reading.problems[i], HasSubstr(c.problems[i]));
    }
}

ReceivedMessage withData(std::uint64_t dwData, std::string bytes) {
    return {dwData, bytes.size(), true, std::move(bytes)};
}

const std::u16string TWO_GHOSTS = u"Chatterwick\\0Music\\01\\0{0}\\0hello, Bee\\0\\0";

INSTANTIATE_TEST_SUITE_P(
    Messages, Reader,
    ::testing::Values(
        ReaderCase{"TwoGhosts", messageOf(TWO_GHOSTS), true, true, u"hello, Bee"},
        ReaderCase{"SwitchedOff", messageOf(u"Chatterwick\\0Music\\00\\0{0}\\0Ann\\0\\0"), true,
                   false, u"Ann"},
        ReaderCase{"NoGhosts", messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0\\0\\0"), true, true,
                   u""},
        ReaderCase{"JapaneseItems", messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0みどり\\0\\0"),
                   true, true, u"みどり"},
        ReaderCase{"FormatOfTheMessage",
                   messageOf(u"X\\0Music\\01\\0{1} by {0}\\0Ann\\0Song\\0\\0"), true, true,
                   u"Song by Ann"},
        ReaderCase{"FormatOfTheUser",
                   messageOf(TWO_GHOSTS),
                   true,
                   true,
                   u"♪ hello, Bee ♪",
                   {},
                   u"♪ {0} ♪"},
        ReaderCase{"HugePlaceholderNumber",
                   messageOf(u"Chatterwick\\0Music\\01\\0{4294967296}{0}\\0a\\0\\0"), true, true,
                   u"{4294967296}a"},
        ReaderCase{"AnotherDwData",
                   withData(7, bytesOf(TWO_GHOSTS)),
                   false,
                   false,
                   u"",
                   {"dwData 7, not 1351"}},
        ReaderCase{"ZeroCbData",
                   ReceivedMessage{STATUS_MESSAGE_DATA, 0, true, ""},
                   false,
                   false,
                   u"",
                   {"cbData 0"}},
        ReaderCase{"NullData",
                   ReceivedMessage{STATUS_MESSAGE_DATA, 20, false, ""},
                   false,
                   false,
                   u"",
                   {"lpData is null"}},
        ReaderCase{"OddCbData",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS) + "x"),
                   true,
                   true,
                   u"hello, Bee",
                   {"cbData 87 is odd"}},
        ReaderCase{"NoTerminator",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS, false)),
                   true,
                   true,
                   u"hello, Bee",
                   {"no terminating U+0000"}},
        ReaderCase{"ZeroUnitInside",
                   withData(STATUS_MESSAGE_DATA, bytesOf(TWO_GHOSTS) + bytesOf(u"tail")),
                   true,
                   true,
                   u"hello, Bee",
                   {"U+0000 before the end"}},
        ReaderCase{
            "NoFields", messageOf(u"hello"), false, false, u"", {"not a status message (5 units"}},
        ReaderCase{"FlagNeitherOneNorZero",
                   messageOf(u"Chatterwick\\0Music\\02\\0{0}\\0Ann\\0\\0"),
                   false,
                   false,
                   u"",
                   {"not a status message"}},
        ReaderCase{"ClosedByOnePair",
                   messageOf(u"\\0Music\\01\\0{0} - {1}\\0Ann\\0Song\\0"),
                   true,
                   true,
                   u"Ann - Song",
                   {"not closed by \\0\\0"}},
        ReaderCase{"NotClosedAtAll",
                   messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0Ann"),
                   true,
                   true,
                   u"Ann",
                   {"not closed by \\0\\0"}},
        ReaderCase{"MegabyteOfOneLetter",
                   withData(STATUS_MESSAGE_DATA, bytesOf(std::u16string(1 << 19, u'a'))),
                   false,
                   false,
                   u"",
                   {"not a status message (524288 units"}},
        ReaderCase{"LongerThanAnyStatusMessage",
                   ReceivedMessage{STATUS_MESSAGE_DATA, MAX_MESSAGE_BYTES + 2, true, ""},
                   false,
                   false,
                   u"",
                   {"more than the"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, MegabyteValueIsShownWhole) {
    const std::u16string letters(1 << 19, u'a');
    const Reading reading =
        readMessage(messageOf(u"Chatterwick\\0Music\\01\\0{0}\\0" + letters + u"\\0\\0"));
    ASSERT_TRUE(reading.shown.has_value());
    EXPECT_EQ(reading.shown->text, letters);
    EXPECT_THAT(reading.problems, IsEmpty());
}

// ---- the lines it prints ----

TEST(Lines, ReadableLineKeepsOneMessageOnOneLine) {
    ShownStatus status;
    status.fields.on = true;
    status.text = u"rain\r\nand\tsun ♪";
    EXPECT_EQ(readableLine(status), "on: rain\\x0d\\x0aand\\x09sun ♪");
    status.fields.on = false;
    status.text = u"みどり";
    EXPECT_EQ(readableLine(status), "off: みどり");
}

TEST(Lines, JsonLineHoldsEveryField) {
    const Reading reading = readMessage(messageOf(TWO_GHOSTS), u"[{0}]");
    ASSERT_TRUE(reading.shown.has_value());
    const auto line = tool::Json::parse(jsonStatusLine(*reading.shown));
    EXPECT_EQ(line.dump(), R"({"on":true,"text":"[hello, Bee]","sender":"Chatterwick",)"
                           R"("category":"Music","format":"{0}","values":["hello, Bee"]})");
}

// ---- the command line ----

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  // a part of it; empty when the line is understood
};

class CommandLines : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLines, AreUnderstoodOrRefused) {
    const OptionsCase& c = GetParam();
    const ParsedListenOptions parsed = parseListenOptions(c.arguments);
    if (c.error.empty()) {
        EXPECT_EQ(parsed.error, "");
    } else {
        EXPECT_THAT(parsed.error, HasSubstr(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listen, CommandLines,
    ::testing::Values(
        OptionsCase{"Nothing", {}, ""},
        OptionsCase{"Everything",
                    {"--class", "Other", "--format", "{0}", "--json", "--file", "now.txt",
                     "--off-text", "(away)", "--encoding", "utf-16", "--count", "3"},
                    ""},
        OptionsCase{"ValuesAfterEquals", {"--count=2", "--format={0} ♪"}, ""},
        OptionsCase{"UnknownOption", {"--colour"}, "unknown option --colour"},
        OptionsCase{"StrayArgument", {"now.txt"}, "unexpected argument now.txt"},
        OptionsCase{"MissingValue", {"--file"}, "--file needs a value"},
        OptionsCase{"FlagWithAValue", {"--json=yes"}, "--json takes no value"},
        OptionsCase{"EmptyClass", {"--class", ""}, "--class needs a class name"},
        OptionsCase{"LongClass", {"--class", std::string(256, 'c')}, "--class needs a class name"},
        OptionsCase{"OtherEncoding", {"--encoding", "shift_jis"}, "utf-8 or utf-16"},
        OptionsCase{"ZeroCount", {"--count", "0"}, "--count needs a whole number"},
        OptionsCase{"NegativeCount", {"--count", "-1"}, "--count needs a whole number"},
        OptionsCase{"CountWithText", {"--count", "3x"}, "--count needs a whole number"},
        OptionsCase{"NotUtf8", {"--format", "\xff"}, "--format needs UTF-8 text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLines, OptionsReachTheirFields) {
    const ParsedListenOptions parsed =
        parseListenOptions({"--class", "Other", "--format", "♪{0}", "--json", "--file", "now.txt",
                            "--off-text", "(away)", "--encoding", "utf-16", "--count", "3"});
    const ListenOptions& options = parsed.options;
    EXPECT_EQ(options.windowClass, u"Other");
    EXPECT_EQ(options.format, u"♪{0}");
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.file, std::filesystem::path("now.txt"));
    EXPECT_EQ(options.offText, u"(away)");
    EXPECT_EQ(options.encoding, FileEncoding::utf16);
    EXPECT_EQ(options.count, 3u);
}

// ---- the file ----

class TextFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("chatterwick-listen-test-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path folder_;
};

TEST_F(TextFile, IsReplacedWholeAndLeavesNothingBeside) {
    const auto path = folder_ / "now.txt";
    EXPECT_EQ(replaceFile(path, fileBytes(u"a longer first text", FileEncoding::utf8)), "");
    EXPECT_EQ(replaceFile(path, fileBytes(u"みどり", FileEncoding::utf8)), "");
    EXPECT_EQ(contents(path), "みどり");
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

TEST_F(TextFile, Utf16HasItsByteOrderMark) {
    EXPECT_EQ(fileBytes(u"aみ", FileEncoding::utf16), std::string("\xFF\xFE"
                                                                  "a\0\x7f\x30",
                                                                  6));
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf16), "\xFF\xFE");
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf8), "");
}

TEST_F(TextFile, MissingFolderIsReportedAndLeavesNothing) {
    const std::string failure = replaceFile(folder_ / "missing" / "now.txt", "x");
    EXPECT_THAT(failure, HasSubstr("now.txt"));
    EXPECT_THAT(folderNames(), IsEmpty());
}

// ---- the listener in a thread of this process ----

struct ClassSearch {
    std::u16string windowClass;
    std::vector<HWND> found;
};

BOOL CALLBACK noteWindowOfClass(HWND window, LPARAM argument) {
    auto& search = *reinterpret_cast<ClassSearch*>(argument);
    WCHAR name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    if (std::u16string(reinterpret_cast<const char16_t*>(name),
                       static_cast<std::size_t>(std::max(length, 0))) == search.windowClass) {
        search.found.push_back(window);
    }
    return TRUE;
}

std::vector<HWND> windowsOfClass(const std::u16string& windowClass) {
    ClassSearch search{windowClass, {}};
    EnumWindows(noteWindowOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A listener running in a thread of its own; its output is read once it ended.
class ListenerThread {
  public:
    // `others`: windows of the class that are not this listener's.
    // `output`: where its standard output goes, when not to out().
    explicit ListenerThread(std::vector<std::string> arguments, std::u16string windowClass,
                            const std::vector<HWND>& others = {}, std::streambuf* output = nullptr)
        : out_(output != nullptr ? output : outText_.rdbuf()),
          io_{in_, out_, err_, false, false, hostkit::executableDirectory()},
          thread_([this, arguments] { status_ = runListener(arguments, io_); }) {
        // Its window is found once it listens; a generous bound for a slow machine.
        for (int wait = 0; wait < 10000 && window_ == nullptr; ++wait) {
            for (const HWND open : windowsOfClass(windowClass)) {
                if (std::find(others.begin(), others.end(), open) == others.end()) {
                    window_ = open;
                }
            }
            if (window_ == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ~ListenerThread() {
        if (thread_.joinable()) {
            close();
        }
    }
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    HWND window() const { return window_; }

    LRESULT send(std::uint64_t dwData, const std::string& bytes, bool nullData = false) {
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(dwData), static_cast<DWORD>(bytes.size()),
                            nullData ? nullptr : const_cast<char*>(bytes.data())};
        return SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    LRESULT send(std::u16string_view text) { return send(STATUS_MESSAGE_DATA, bytesOf(text)); }

    // As the plug-in sends: true when the listener took the message within the limit.
    bool sendWithin(std::u16string_view text, std::chrono::milliseconds limit) {
        const std::string bytes = bytesOf(text);
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(STATUS_MESSAGE_DATA),
                            static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                   SMTO_NORMAL, static_cast<UINT>(limit.count()), &result) != 0 &&
               result == TRUE;
    }

    // WM_CLOSE, then waits for the end.
    void close() {
        SendMessageW(window_, WM_CLOSE, 0, 0);
        join();
    }
    void join() { thread_.join(); }

    int status() const { return status_; }
    std::string out() const { return outText_.str(); }
    std::string err() const { return err_.str(); }

  private:
    std::istringstream in_;
    std::ostringstream outText_;
    std::ostream out_;
    std::ostringstream err_;
    tool::ToolIo io_;
    int status_ = -1;
    HWND window_ = nullptr;
    std::thread thread_;
};

TEST(Listener, BadInputNeverStopsIt) {
    ListenerThread listener({"--class", "ListenHostile"}, u"ListenHostile");
    ASSERT_NE(listener.window(), nullptr);
    const std::string good = bytesOf(statusText(true, u"first"));
    EXPECT_EQ(listener.send(statusText(true, u"first")), TRUE);
    listener.send(7, good);
    listener.send(STATUS_MESSAGE_DATA, "");
    listener.send(STATUS_MESSAGE_DATA, good, true);
    listener.send(STATUS_MESSAGE_DATA, good.substr(0, 7));
    listener.send(STATUS_MESSAGE_DATA, bytesOf(statusText(true, u"second"), false));
    listener.send(u"no fields at all");
    listener.send(std::u16string(1 << 19, u'a'));
    listener.send(u"Chatterwick\\0Music\\01\\0{99999999999999999999}\\0x\\0\\0");
    listener.send(statusText(false, u"last"));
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

TEST(Listener, CountEndsItAndLaterMessagesAreNotShown) {
    ListenerThread listener({"--class", "ListenCount", "--count", "2", "--json"}, u"ListenCount");
    ASSERT_NE(listener.window(), nullptr);
    listener.send(u"not one");
    listener.send(statusText(true, u"a"));
    listener.send(statusText(true, u"b"));
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(listener.out());
        for (std::string line; std::getline(in, line);) {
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
    std::raise(SIGINT);
    listener.join();
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(listener.out(), "on: before\n");
}
#endif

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
    std::ostringstream out2;
    std::ostringstream err2;
    const tool::ToolIo io2{in, out2, err2, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(runListener({"--count"}, io2), 2);
    EXPECT_EQ(out2.str(), "");
    EXPECT_EQ(err2.str(), "chatterwick-listen: --count needs a value\n");
}

class ListenerFile : public TextFile {};

TEST_F(ListenerFile, HoldsTheLastTextThenTheOffText) {
    const auto path = folder_ / "now.txt";
    {
        ListenerThread listener({"--class", "ListenFile", "--file", path.string()}, u"ListenFile");
        ASSERT_NE(listener.window(), nullptr);
        listener.send(statusText(true, u"Listening to the rain ♪"));
        listener.send(u"ignored");
        listener.close();
    }
    EXPECT_EQ(contents(path), "Listening to the rain ♪");
    {
        ListenerThread listener({"--class", "ListenFile", "--file", path.string(), "--off-text",
                                 "(away)", "--encoding", "utf-16"},
                                u"ListenFile");
        listener.send(statusText(true, u"a, み"));
        listener.close();
        EXPECT_EQ(contents(path), fileBytes(u"a, み", FileEncoding::utf16));
    }
    ListenerThread listener(
        {"--class", "ListenFile", "--file", path.string(), "--off-text", "(away)"}, u"ListenFile");
    listener.send(statusText(false, u"a, み"));
    listener.close();
    EXPECT_EQ(listener.out(), "off: a, み\n");
    EXPECT_EQ(contents(path), "(away)");
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

// An output that takes nothing until it is released, as a full pipe or a
// paused console.
class HeldOutput : public std::streambuf {
  public:
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        releasedChange_.notify_all();
    }
    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char unit = traits_type::to_char_type(c);
        xsputn(&unit, 1);
        return c;
    }
    std::streamsize xsputn(const char* units, std::streamsize count) override {
        std::unique_lock lock(mutex_);
        releasedChange_.wait(lock, [this] { return released_; });
        text_.append(units, static_cast<std::size_t>(count));
        return count;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable releasedChange_;
    bool released_ = false;
    std::string text_;
};

// Five times as long as the plug-in waits for one window, against a loaded
// machine: held output would hold the sender until it is released, for ever.
constexpr std::chrono::milliseconds SEND_LIMIT{5000};

TEST_F(ListenerFile, HeldOutputNeverHoldsTheSender) {
    const auto path = folder_ / "now.txt";
    constexpr int MESSAGES = 20;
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
    held.release();
    if (taken == MESSAGES) {
        listener.join();  // --count: it ends once the last message is written
    } else {
        listener.close();
    }
    EXPECT_EQ(listener.status(), 0);
    EXPECT_EQ(held.text(), expected);
    EXPECT_EQ(contents(path), "text " + std::to_string(MESSAGES - 1));
}

// ---- the plug-in, through the host simulator's built-in demo ----

std::string simulatorRun(const std::vector<std::string>& arguments) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, hostkit::executableDirectory()};
    EXPECT_EQ(tool::runTool(arguments, io), 0) << err.str();
    return out.str();
}

TEST(ListenerWithThePlugin, ShowsWhatTheSimulatorsWindowShows) {
    const std::vector<Shown> expected = simulatorWindowShows(simulatorRun({"--color", "never"}));
    ASSERT_THAT(expected, SizeIs(6));
    EXPECT_EQ(expected.front(), (Shown{true, "Emily"}));
    EXPECT_EQ(expected.back(), (Shown{false, "みどり"}));

    ListenerThread first({}, u"MsnMsgrUIManager");
    ListenerThread second({}, u"MsnMsgrUIManager", {first.window()});
    ASSERT_NE(first.window(), nullptr);
    ASSERT_NE(second.window(), nullptr);
    simulatorRun({"--no-window"});
    first.close();
    second.close();
    EXPECT_THAT(listenerShows(first.out()), ElementsAreArray(expected));
    EXPECT_THAT(listenerShows(second.out()), ElementsAreArray(expected));
    EXPECT_EQ(first.err(),
              "chatterwick-listen: listening as a window of class \"MsnMsgrUIManager\"\n");
}

}  // namespace
}  // namespace chatterwick::listen
