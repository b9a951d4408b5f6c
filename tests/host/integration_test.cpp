// The built plug-in library, loaded as the host loads it and driven through
// its three exports alone, with messenger windows that record every
// WM_COPYDATA they receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/messenger_peer.h"
#include "hostkit/plugin_calls.h"
#include "hostkit/plugin_library.h"
#include "hostkit/request_text.h"

namespace chatterwick::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The built library and its three exports, opened with the host-side kit.
class PluginLibrary : public hostkit::PluginLibrary {
  public:
    PluginLibrary() : hostkit::PluginLibrary(builtLibrary()) { open(); }

    bool complete() const { return isOpen(); }
    // Releases the library without unload, as a host that ends abruptly does.
    void release() { close(); }

    std::string ask(const std::string& requestBytes) const {
        const hostkit::RequestAnswer answer = hostkit::callRequest(*this, requestBytes);
        if (!answer.response) {
            return "(no block)";
        }
        EXPECT_TRUE(answer.zeroAfterCount);
        return *answer.response;
    }

    BOOL loadWithDirectory(const std::string& directory) const {
        return hostkit::callLoad(*this, directory).result.value_or(FALSE);
    }

  private:
    static std::filesystem::path builtLibrary() {
#ifdef _WIN32
        return hostkit::executableDirectory() / "chatterwick.dll";
#else
        return CHATTERWICK_PLUGIN_LIBRARY;
#endif
    }
};

std::string ghostEvent(const std::string& id, const std::string& name, const std::string& key,
                       const std::string& reference0 =
                           "0\x01"
                           "1") {
    return hostkit::composeRequest({.method = "NOTIFY",
                                    .charset = "Shift_JIS",
                                    .sender = "host",
                                    .id = id,
                                    .references = {reference0, name, "shell", key, ""}});
}

std::string talkText(const std::string& key, const std::string& text) {
    return hostkit::composeRequest({.method = "NOTIFY",
                                    .charset = "UTF-8",
                                    .id = "OnSetOriginalText",
                                    .references = {key, text}});
}

const std::string NO_CONTENT_SJIS = "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n";
const std::string NO_CONTENT_UTF8 = "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n";

// What a messenger window receives for one status text: the UTF-16 units and
// the U+0000 after them.
CopyData statusMessage(const std::u16string& windowClass, bool on, const std::u16string& items) {
    const std::u16string text = std::u16string(u"Chatterwick\\0Music\\0") + (on ? u"1" : u"0") +
                                u"\\0{0}\\0" + items + u"\\0\\0";
    std::string bytes;
    for (const char16_t unit : text + u'\0') {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return {.windowClass = windowClass,
            .wParam = 0,
            .dwData = 1351,
            .cbData = static_cast<DWORD>(bytes.size()),
            .bytes = bytes};
}

std::vector<CopyData> receivedBy(const std::vector<CopyData>& all,
                                 const std::u16string& windowClass) {
    std::vector<CopyData> mine;
    for (const auto& message : all) {
        if (message.windowClass == windowClass) {
            mine.push_back(message);
        }
    }
    return mine;
}

const std::string BEE_SJIS = "\x83\x72\x81\x5b";  // ビー
const std::u16string BEE = u"ビー";

TEST(Integration, ExportsAreThere) {
    PluginLibrary library;
    EXPECT_TRUE(library.complete());
}

TEST(Integration, PluginLifeAsTheMessengerSeesIt) {
    const std::vector<std::u16string> classes = {u"MsnMsgrUIManager", u"MsnMsgrUIManagerExtra",
                                                 u"MsnMsgrUIManage", u"Unrelated"};
    MessengerPeer messenger(classes);
    PluginLibrary library;
    ASSERT_TRUE(library.complete());

    EXPECT_EQ(library.loadWithDirectory("C:\\host\\plugin\\chatterwick\\"), TRUE);
    EXPECT_EQ(library.ask(hostkit::composeRequest({.id = "version"})),
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", BEE_SJIS, "b")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(talkText("a", "hello")), NO_CONTENT_UTF8);
    // A refused request changes nothing and publishes nothing.
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Bad", "c", "1\x01x")),
              "PLUGIN/2.0 400 Bad Request\r\nCharset: Shift_JIS\r\n\r\n");
    EXPECT_EQ(library.ask(ghostEvent("OnGhostExit", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.unload(), TRUE);
    EXPECT_EQ(library.unload(), TRUE);

    const std::vector<CopyData> received = messenger.finish();
    for (const std::u16string& matching : {classes[0], classes[1]}) {
        EXPECT_THAT(receivedBy(received, matching),
                    ElementsAreArray({
                        statusMessage(matching, true, u"Ann"),
                        statusMessage(matching, true, u"Ann, " + BEE),
                        statusMessage(matching, true, u"hello, " + BEE),
                        statusMessage(matching, true, BEE),
                        statusMessage(matching, false, BEE),
                    }));
    }
    EXPECT_THAT(receivedBy(received, classes[2]), IsEmpty());
    EXPECT_THAT(receivedBy(received, classes[3]), IsEmpty());
}

// The keys are read as the platform's wcstol reads them, in the host's locale: "Reference" and a
// full-width digit one (U+FF11) is reference 1, in Shift_JIS (82 50) as in UTF-8 (EF BC 91).
TEST(Integration, ReferenceNumbersInFullWidthDigits) {
    MessengerPeer messenger({u"MsnMsgrUIManager"});
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.load(nullptr, 0), TRUE);
    // Reference1 with its digit in full width ("１"), in each charset.
    EXPECT_EQ(library.ask(hostkit::composeRequest(
                  {.method = "NOTIFY",
                   .charset = "Shift_JIS",
                   .id = "OnGhostBoot",
                   .extraLines = {"Reference0: 0", "Reference\x82\x50: Emily", "Reference2: shell",
                                  "Reference3: e", "Reference4: "}})),
              NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(hostkit::composeRequest(
                  {.method = "NOTIFY",
                   .charset = "UTF-8",
                   .id = "OnSetOriginalText",
                   .extraLines = {"Reference0: e", "Reference\xEF\xBC\x91: hi"}})),
              NO_CONTENT_UTF8);
    EXPECT_EQ(library.unload(), TRUE);
    EXPECT_THAT(messenger.finish(),
                ElementsAreArray({statusMessage(u"MsnMsgrUIManager", true, u"Emily"),
                                  statusMessage(u"MsnMsgrUIManager", true, u"hi"),
                                  statusMessage(u"MsnMsgrUIManager", false, u"Emily")}));
}

TEST(Integration, ClassNamesMatchWithTheirLetterCase) {
    MessengerPeer messenger({u"msnmsgruimanager"});
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.load(nullptr, 0), TRUE);
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.unload(), TRUE);
    EXPECT_THAT(messenger.finish(), IsEmpty());
}

TEST(Integration, WorksWithNoMessengerAtAll) {
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.load(nullptr, 0), TRUE);
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(talkText("a", "hello")), NO_CONTENT_UTF8);
    EXPECT_EQ(library.unload(), TRUE);
}

TEST(Integration, ReleasingTheLibraryWithoutUnloadStillSwitchesOff) {
    MessengerPeer messenger({u"MsnMsgrUIManager"});
    {
        PluginLibrary library;
        ASSERT_TRUE(library.complete());
        EXPECT_EQ(library.load(nullptr, 0), TRUE);
        EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
        library.release();
    }
    EXPECT_THAT(messenger.finish(),
                ElementsAreArray({statusMessage(u"MsnMsgrUIManager", true, u"Ann"),
                                  statusMessage(u"MsnMsgrUIManager", false, u"Ann")}));
}

// The host's calls into the library, each timed by the host's clock
// (GetTickCount64; on the stand-in it counts the time that slow messengers
// took on its clock), printed as a table at the end.
class TimedCalls {
  public:
    ~TimedCalls() {
        for (const auto& [call, waited] : calls_) {
            std::cout << std::left << std::setw(28) << call << std::right << std::setw(6) << waited
                      << " ms\n";
        }
        std::cout << std::left << std::setw(28) << "in all" << std::right << std::setw(6) << total()
                  << " ms\n";
    }

    void operator()(const std::string& call, const std::function<void()>& work) {
        const ULONGLONG started = GetTickCount64();
        work();
        calls_.emplace_back(call, GetTickCount64() - started);
    }

    ULONGLONG total() const {
        ULONGLONG sum = 0;
        for (const auto& call : calls_) {
            sum += call.second;
        }
        return sum;
    }
    ULONGLONG longest() const {
        ULONGLONG most = 0;
        for (const auto& call : calls_) {
            most = std::max(most, call.second);
        }
        return most;
    }
    ULONGLONG waitOf(std::size_t index) const { return calls_.at(index).second; }

  private:
    std::vector<std::pair<std::string, ULONGLONG>> calls_;
};

const std::u16string MESSENGER = u"MsnMsgrUIManager";
const std::u16string BAD_MESSENGER = u"MsnMsgrUIManagerBad";

std::string lineOf(int number) {
    return "line " + std::to_string(number);
}

// A ghost that boots and says `lines` talk texts 200 ms apart, then the
// plug-in's unload: 2 + lines publications. Returns what a window of the
// class is sent, one status per publication.
std::vector<CopyData> talkingGhost(const PluginLibrary& library, TimedCalls& timed, int lines,
                                   const std::u16string& windowClass) {
    std::vector<CopyData> statuses;
    timed("load", [&] { EXPECT_EQ(library.load(nullptr, 0), TRUE); });
    timed("OnGhostBoot",
          [&] { EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS); });
    statuses.push_back(statusMessage(windowClass, true, u"Ann"));
    for (int line = 1; line <= lines; ++line) {
        letTimePass(200);
        timed("OnSetOriginalText",
              [&] { EXPECT_EQ(library.ask(talkText("a", lineOf(line))), NO_CONTENT_UTF8); });
        const std::string text = lineOf(line);
        statuses.push_back(
            statusMessage(windowClass, true, std::u16string(text.begin(), text.end())));
    }
    timed("unload", [&] { EXPECT_EQ(library.unload(), TRUE); });
    statuses.push_back(statusMessage(windowClass, false, u"Ann"));
    return statuses;
}

// What a messenger that missed some statuses received: some of them, in
// their order, none twice.
bool someInOrder(const std::vector<CopyData>& received, const std::vector<CopyData>& sent) {
    auto next = sent.begin();
    for (const CopyData& message : received) {
        next = std::find(next, sent.end(), message);
        if (next == sent.end()) {
            return false;
        }
        ++next;
    }
    return true;
}

std::vector<CopyData> withClass(std::vector<CopyData> statuses, const std::u16string& windowClass) {
    for (CopyData& status : statuses) {
        status.windowClass = windowClass;
    }
    return statuses;
}

// A messenger that handles every status but spends 1.5 s in each, beside
// one that answers: the first publication waits about the budget (a
// second), the later ones skip the slow messenger or try it briefly, so the
// fourteen publications cost the host far less than a second each; the
// answering messenger gets every status, in order.
TEST(Integration, ASlowMessengerCostsTheHostAboutASecondInAll) {
    MessengerPeer answering({MESSENGER});
    MessengerPeer slow({BAD_MESSENGER}, MessengerPeer::Answering::slow);
    TimedCalls timed;
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    const std::vector<CopyData> sent = talkingGhost(library, timed, 12, MESSENGER);

    EXPECT_LE(timed.total(), 3000u);
    EXPECT_LE(timed.longest(), 1500u);
    EXPECT_THAT(answering.finish(), ElementsAreArray(sent));
    const std::vector<CopyData> slowGot = slow.finish();
    ASSERT_FALSE(slowGot.empty());
    EXPECT_EQ(slowGot.front(), withClass(sent, BAD_MESSENGER).front());
    EXPECT_TRUE(someInOrder(slowGot, withClass(sent, BAD_MESSENGER)));
}

// Three messengers whose thread is stuck inside every status message they
// get, beside one that answers: no call of the host waits much more than the
// budget, through unload, a second load and the process detach (FreeLibrary
// without unload, under the loader lock); the answering one gets every
// status, in order, as it does alone.
TEST(Integration, ThreeHungMessengersHoldNoCallLongerThanTheBudget) {
    MessengerPeer answering({MESSENGER});
    const std::vector<std::u16string> hungClasses = {
        u"MsnMsgrUIManagerHung1", u"MsnMsgrUIManagerHung2", u"MsnMsgrUIManagerHung3"};
    std::vector<std::unique_ptr<MessengerPeer>> hung;
    for (const std::u16string& windowClass : hungClasses) {
        hung.push_back(std::make_unique<MessengerPeer>(std::vector<std::u16string>{windowClass},
                                                       MessengerPeer::Answering::stuckInTheStatus));
    }
    {
        TimedCalls timed;
        PluginLibrary library;
        ASSERT_TRUE(library.complete());
        timed("load", [&] { EXPECT_EQ(library.load(nullptr, 0), TRUE); });
        timed("OnGhostBoot", [&] {
            EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
        });
        timed("OnSetOriginalText",
              [&] { EXPECT_EQ(library.ask(talkText("a", "hello")), NO_CONTENT_UTF8); });
        timed("OnGhostExit", [&] {
            EXPECT_EQ(library.ask(ghostEvent("OnGhostExit", "Ann", "a")), NO_CONTENT_SJIS);
        });
        timed("unload", [&] { EXPECT_EQ(library.unload(), TRUE); });
        timed("load", [&] { EXPECT_EQ(library.load(nullptr, 0), TRUE); });
        timed("OnGhostBoot", [&] {
            EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", BEE_SJIS, "b")), NO_CONTENT_SJIS);
        });
        timed("FreeLibrary without unload", [&] { library.release(); });
        EXPECT_LE(timed.longest(), 1500u);
    }
    const std::vector<CopyData> sent = {
        statusMessage(MESSENGER, true, u"Ann"), statusMessage(MESSENGER, true, u"hello"),
        statusMessage(MESSENGER, true, u""),    statusMessage(MESSENGER, false, u""),
        statusMessage(MESSENGER, true, BEE),    statusMessage(MESSENGER, false, BEE),
    };
    EXPECT_THAT(answering.finish(), ElementsAreArray(sent));
    // On Windows each gets stuck in the first status it is sent; on the
    // stand-in it is stuck before any comes.
    for (std::size_t index = 0; index < hung.size(); ++index) {
        EXPECT_TRUE(someInOrder(hung[index]->finish(), withClass(sent, hungClasses[index])));
    }
}

// A messenger slow for its first two statuses and quick afterwards: it is
// backed off, tried again, and from its first quick answer on gets every
// status, the last (switched off) one included.
TEST(Integration, ARecoveringMessengerGetsTheStatusesAfterItRecovers) {
    MessengerPeer answering({MESSENGER});
    MessengerPeer recovering({BAD_MESSENGER}, MessengerPeer::Answering::slowAtFirst);
    TimedCalls timed;
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    const std::vector<CopyData> sent = talkingGhost(library, timed, 30, MESSENGER);

    EXPECT_LE(timed.total(), 3000u);
    EXPECT_THAT(answering.finish(), ElementsAreArray(sent));
    const std::vector<CopyData> got = recovering.finish();
    const std::vector<CopyData> sentToIt = withClass(sent, BAD_MESSENGER);
    EXPECT_TRUE(someInOrder(got, sentToIt));
    // Back on the normal limit some seconds before the end: the last five at least.
    constexpr std::size_t LAST = 5;
    ASSERT_GE(got.size(), LAST);
    EXPECT_THAT(std::vector(got.end() - LAST, got.end()),
                ElementsAreArray(sentToIt.end() - LAST, sentToIt.end()));
}

// A slow messenger that is destroyed while it is backed off is forgotten:
// the host no longer waits at all, and a slow messenger that comes later is
// sent the next status with the whole budget, as any new window.
TEST(Integration, AMessengerDestroyedWhileBackedOffIsForgotten) {
    MessengerPeer answering({MESSENGER});
    auto slow = std::make_unique<MessengerPeer>(std::vector<std::u16string>{BAD_MESSENGER},
                                                MessengerPeer::Answering::slow);
    TimedCalls timed;
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    timed("load", [&] { EXPECT_EQ(library.load(nullptr, 0), TRUE); });
    timed("OnGhostBoot",
          [&] { EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS); });
    const std::vector<CopyData> firstGot = slow->finish();
    for (const int line : {1, 2, 3}) {
        letTimePass(200);
        timed("OnSetOriginalText",
              [&] { EXPECT_EQ(library.ask(talkText("a", lineOf(line))), NO_CONTENT_UTF8); });
    }
    const std::size_t beforeTheNewOne = 5;
    MessengerPeer later({BAD_MESSENGER}, MessengerPeer::Answering::slow);
    timed("OnSetOriginalText",
          [&] { EXPECT_EQ(library.ask(talkText("a", lineOf(4))), NO_CONTENT_UTF8); });
    timed("unload", [&] { EXPECT_EQ(library.unload(), TRUE); });

    for (std::size_t call = 2; call < beforeTheNewOne; ++call) {
        EXPECT_LE(timed.waitOf(call), 300u) << "call " << call;
    }
    EXPECT_THAT(firstGot, ElementsAreArray({statusMessage(BAD_MESSENGER, true, u"Ann")}));
    const std::vector<CopyData> laterGot = later.finish();
    ASSERT_FALSE(laterGot.empty());
    EXPECT_EQ(laterGot.front(), statusMessage(BAD_MESSENGER, true, u"line 4"));
    EXPECT_THAT(answering.finish(), ElementsAreArray({
                                        statusMessage(MESSENGER, true, u"Ann"),
                                        statusMessage(MESSENGER, true, u"line 1"),
                                        statusMessage(MESSENGER, true, u"line 2"),
                                        statusMessage(MESSENGER, true, u"line 3"),
                                        statusMessage(MESSENGER, true, u"line 4"),
                                        statusMessage(MESSENGER, false, u"Ann"),
                                    }));
}

std::string secondChange() {
    return hostkit::composeRequest({.method = "GET", .charset = "UTF-8", .id = "OnSecondChange"});
}

// A messenger (or a listener) started after the ghost booted and talked is
// sent the talk text at the host's next OnSecondChange, without any ghost
// change; a second one gets nothing more.
TEST(Integration, AMessengerStartedLateGetsTheTalkTextAtTheNextSecond) {
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.load(nullptr, 0), TRUE);
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(talkText("a", "hello")), NO_CONTENT_UTF8);
    MessengerPeer late({MESSENGER});
    TimedCalls timed;
    for (int second = 0; second < 2; ++second) {
        timed("OnSecondChange", [&] { EXPECT_EQ(library.ask(secondChange()), NO_CONTENT_UTF8); });
        letTimePass(1000);
    }
    EXPECT_EQ(library.unload(), TRUE);

    EXPECT_LE(timed.longest(), 500u);
    EXPECT_THAT(late.finish(), ElementsAreArray({statusMessage(MESSENGER, true, u"hello"),
                                                 statusMessage(MESSENGER, false, u"Ann")}));
}

// A messenger slow for its first two statuses is backed off and misses the
// talk text; once it answers again, an OnSecondChange sends it the status it
// missed. The one that answered all along gets nothing more.
TEST(Integration, ARecoveredMessengerGetsTheStatusItMissedAtTheNextSecond) {
    MessengerPeer answering({MESSENGER});
    MessengerPeer recovering({BAD_MESSENGER}, MessengerPeer::Answering::slowAtFirst);
    PluginLibrary library;
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.load(nullptr, 0), TRUE);
    EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
    EXPECT_EQ(library.ask(talkText("a", "hello")), NO_CONTENT_UTF8);
    TimedCalls timed;
    // Its back-off doubles to two seconds at most before it answers.
    for (int second = 0; second < 8; ++second) {
        letTimePass(1000);
        timed("OnSecondChange", [&] { EXPECT_EQ(library.ask(secondChange()), NO_CONTENT_UTF8); });
    }
    EXPECT_EQ(library.unload(), TRUE);

    EXPECT_LE(timed.longest(), 1500u);
    EXPECT_THAT(answering.finish(), ElementsAreArray({statusMessage(MESSENGER, true, u"Ann"),
                                                      statusMessage(MESSENGER, true, u"hello"),
                                                      statusMessage(MESSENGER, false, u"Ann")}));
    const std::vector<CopyData> got = recovering.finish();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], statusMessage(BAD_MESSENGER, true, u"hello"));
    EXPECT_EQ(got.back(), statusMessage(BAD_MESSENGER, false, u"Ann"));
}

// What the host's own C runtime says of its locale: every module of the
// process shares it (msvcrt.dll on Windows), so the plug-in leaves it alone.
struct RuntimeLocale {
    std::string name;
    int leadByteLength;  // mblen of Shift_JIS's first hiragana: 2 only under code page 932
};

RuntimeLocale runtimeLocale() {
    const char* const name = std::setlocale(LC_ALL, nullptr);
    return {name != nullptr ? name : "(none)", std::mblen("\x82\xa0", 2)};
}

TEST(Integration, TheHostsLocaleStaysAsTheHostSetIt) {
    MessengerPeer messenger({u"MsnMsgrUIManager"});
    std::vector<std::pair<std::string, RuntimeLocale>> seen;
    const auto note = [&](const std::string& when) { seen.emplace_back(when, runtimeLocale()); };
    // The locale a program starts in, whatever an earlier plug-in did to it.
    std::setlocale(LC_ALL, "C");
    note("before load");
    {
        PluginLibrary library;
        ASSERT_TRUE(library.complete());
        EXPECT_EQ(library.load(nullptr, 0), TRUE);
        note("after load");
        EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", "Ann", "a")), NO_CONTENT_SJIS);
        note("after a request");
        EXPECT_EQ(library.unload(), TRUE);
        note("after unload");
        EXPECT_EQ(library.load(nullptr, 0), TRUE);
        library.release();
        note("after FreeLibrary");
    }
    for (const auto& [when, locale] : seen) {
        std::cout << std::left << std::setw(20) << when << std::setw(22) << locale.name << "mblen "
                  << locale.leadByteLength << "\n";
        EXPECT_EQ(locale.name, seen.front().second.name) << when;
        EXPECT_EQ(locale.leadByteLength, seen.front().second.leadByteLength) << when;
    }
}

}  // namespace
}  // namespace chatterwick::testing
