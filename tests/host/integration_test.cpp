// The built plug-in library, loaded as the host loads it and driven through
// its three exports alone, with messenger windows that record every
// WM_COPYDATA they receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exports.h"
#include "host/messenger_peer.h"

#ifdef _WIN32
#else
#include <dlfcn.h>
#endif

namespace chatterwick::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The library and its three exports.
class PluginLibrary {
  public:
    PluginLibrary() {
#ifdef _WIN32
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string folder = path;
        folder = folder.substr(0, folder.find_last_of("\\/") + 1);
        module_ = LoadLibraryA((folder + "chatterwick.dll").c_str());
#else
        module_ = dlopen(CHATTERWICK_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
#endif
        load = reinterpret_cast<LoadFunction>(symbol("load"));
        request = reinterpret_cast<RequestFunction>(symbol("request"));
        unload = reinterpret_cast<UnloadFunction>(symbol("unload"));
    }
    ~PluginLibrary() {
        release();
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool complete() const {
        return module_ && load && request && unload;
    }

    // Releases the library without unload, as a host that ends abruptly does.
    void release() {
        if (module_ != nullptr) {
#ifdef _WIN32
            FreeLibrary(module_);
#else
            dlclose(module_);
#endif
            module_ = nullptr;
        }
    }

    std::string ask(const std::string& requestBytes) const {
        const HGLOBAL block = GlobalAlloc(GMEM_FIXED, requestBytes.size());
        std::memcpy(block, requestBytes.data(), requestBytes.size());
        std::int32_t count = static_cast<std::int32_t>(requestBytes.size());
        const HGLOBAL answer = request(block, &count);
        if (answer == nullptr) {
            return "(no block)";
        }
        std::string bytes(static_cast<const char*>(answer), static_cast<std::size_t>(count));
        EXPECT_EQ(static_cast<const char*>(answer)[count], '\0');
        GlobalFree(answer);
        return bytes;
    }

    BOOL loadWithDirectory(const std::string& directory) const {
        const HGLOBAL block = GlobalAlloc(GMEM_FIXED, directory.size());
        std::memcpy(block, directory.data(), directory.size());
        return load(block, static_cast<std::int32_t>(directory.size()));
    }

    LoadFunction load = nullptr;
    RequestFunction request = nullptr;
    UnloadFunction unload = nullptr;

  private:
    void* symbol(const char* name) const {
        if (module_ == nullptr) {
            return nullptr;
        }
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
#else
        return dlsym(module_, name);
#endif
    }

#ifdef _WIN32
    HMODULE module_ = nullptr;
#else
    void* module_ = nullptr;
#endif
};

std::string ghostEvent(const std::string& id, const std::string& name, const std::string& key,
                       const std::string& reference0 =
                           "0\x01"
                           "1") {
    return "NOTIFY PLUGIN/2.0\r\nCharset: Shift_JIS\r\nSender: host\r\nID: " + id +
           "\r\nReference0: " + reference0 + "\r\nReference1: " + name +
           "\r\nReference2: shell\r\nReference3: " + key + "\r\nReference4: \r\n\r\n";
}

std::string talkText(const std::string& key, const std::string& text) {
    return "NOTIFY PLUGIN/2.0\r\nCharset: UTF-8\r\nID: OnSetOriginalText\r\nReference0: " + key +
           "\r\nReference1: " + text + "\r\n\r\n";
}

const std::string NO_CONTENT_SJIS = "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n";
const std::string NO_CONTENT_UTF8 = "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n";

// What a messenger window receives for one status text: the UTF-16 units and
// the U+0000 after them.
ReceivedCopyData statusMessage(const std::u16string& windowClass, bool on,
                               const std::u16string& items) {
    const std::u16string text = std::u16string(u"Chatterwick\\0Music\\0") + (on ? u"1" : u"0") +
                                u"\\0{0}\\0" + items + u"\\0\\0";
    std::string bytes;
    for (const char16_t unit : text + u'\0') {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return {windowClass, 1351, static_cast<DWORD>(bytes.size()), 0, bytes};
}

std::vector<ReceivedCopyData> receivedBy(const std::vector<ReceivedCopyData>& all,
                                         const std::u16string& windowClass) {
    std::vector<ReceivedCopyData> mine;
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
    EXPECT_EQ(library.ask("GET PLUGIN/2.0\r\nID: version\r\n\r\n"),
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

    const std::vector<ReceivedCopyData> received = messenger.finish();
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

}  // namespace
}  // namespace chatterwick::testing
