// The built plug-in library, loaded as the host loads it and driven through
// its three exports alone, with messenger windows that record every
// WM_COPYDATA they receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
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

// Messengers whose thread is stuck inside every status message they get,
// beside one that answers: none of the host's calls waits for a stuck one
// much longer than one send's limit (a second), and the answering one gets
// every status, in order, as it does alone.
TEST(Integration, AStuckMessengerHoldsNoneOfTheHostsCalls) {
    // The stuck messenger sleeps 15 seconds in each message.
    constexpr auto CALL_BOUND = std::chrono::seconds(4);
    MessengerPeer answering({u"MsnMsgrUIManager"});
    MessengerPeer stuck({u"MsnMsgrUIManagerStuck"}, MessengerPeer::Answering::stuckInTheStatus);
    std::vector<std::pair<std::string, double>> times;
    const auto timed = [&](const std::string& call, const std::function<void()>& work) {
        const auto started = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        times.emplace_back(call, took.count());
        EXPECT_LT(took, CALL_BOUND) << call;
    };
    {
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
        // A thread stuck for some seconds is given up at once; one stuck just
        // now is waited for at the process detach, under the loader lock.
        MessengerPeer stuckJustNow({u"MsnMsgrUIManagerStuckToo"},
                                   MessengerPeer::Answering::stuckInTheStatus);
        timed("load", [&] { EXPECT_EQ(library.load(nullptr, 0), TRUE); });
        timed("OnGhostBoot", [&] {
            EXPECT_EQ(library.ask(ghostEvent("OnGhostBoot", BEE_SJIS, "b")), NO_CONTENT_SJIS);
        });
        timed("FreeLibrary without unload", [&] { library.release(); });
    }
    for (const auto& [call, seconds] : times) {
        std::cout << std::left << std::setw(28) << call << std::fixed << std::setprecision(3)
                  << seconds << " s\n";
    }
    const std::u16string windowClass = u"MsnMsgrUIManager";
    EXPECT_THAT(answering.finish(), ElementsAreArray({
                                        statusMessage(windowClass, true, u"Ann"),
                                        statusMessage(windowClass, true, u"hello"),
                                        statusMessage(windowClass, true, u""),
                                        statusMessage(windowClass, false, u""),
                                        statusMessage(windowClass, true, BEE),
                                        statusMessage(windowClass, false, BEE),
                                    }));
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
