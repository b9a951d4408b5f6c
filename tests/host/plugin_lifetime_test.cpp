// The host boundary through its three exports, in process: the memory
// contract, the plug-in's lifetime and the hooks' publications.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/exports.h"
#include "host/plugin_lifetime.h"
#include "hostkit/fixed_block.h"
#include "hostkit/recording_windows.h"
#include "hostkit/request_text.h"
#include "messenger/talk_texts.h"
#include "protocol/plugin_context.h"
#include "state/ghost_registry.h"
#include "state/inventory_lists.h"
#include "state/pending_events.h"

namespace chatterwick {
namespace {

using namespace std::string_literals;

// The tests free none of these blocks: each goes straight into load or request, which takes it
// over.
HGLOBAL hostBlock(std::string_view bytes) {
    return hostkit::fixedBlockOf(bytes);
}

// What the host sees of one request: the bytes before the zero byte, and
// whether the block really ends with that zero byte.
struct HostAnswer {
    std::string bytes;
    bool zeroTerminated = false;
};

// The count works both ways: it carries the request's length in and the response's length out. The
// response block belongs to the caller, so it is read first and then freed here.
HostAnswer ask(std::string_view requestBytes) {
    std::int32_t count = static_cast<std::int32_t>(requestBytes.size());
    const HGLOBAL block = request(hostBlock(requestBytes), &count);
    if (block == nullptr) {
        ADD_FAILURE() << "no response block";
        return {};
    }
    // Reads one byte past the reported count, because the closing zero byte is not counted.
    HostAnswer answer{hostkit::bytesOfBlock(block, static_cast<std::size_t>(count)),
                      static_cast<const char*>(block)[count] == '\0'};
    GlobalFree(block);
    return answer;
}

std::string get(std::string_view id, std::vector<std::string> references = {}) {
    return hostkit::composeRequest({.id = std::string(id), .references = std::move(references)});
}

std::string ghostRequest(std::string_view id, std::string_view name, std::string_view key) {
    return hostkit::composeRequest(
        {.method = "NOTIFY",
         .id = std::string(id),
         .references = {"1", std::string(name), "", std::string(key), ""}});
}

// The separators are a written backslash and the digit 0, not U+0000. In "\\01" the 1 is therefore
// a separate character, the switched-on flag, and STATUS_OFF differs only by having 0 there. A
// whole text is one of these two, the items, then STATUS_END.
const std::u16string STATUS_ON = u"Chatterwick\\0Music\\01\\0{0}\\0";
const std::u16string STATUS_OFF = u"Chatterwick\\0Music\\00\\0{0}\\0";
const std::u16string STATUS_END = u"\\0\\0";

// The plug-in's context is shared by the whole process, so each test must end with unload;
// otherwise the tests that expect no plug-in would find one. TearDown runs while the messenger
// window still exists, so the last status goes to this test's window and not to the next one's.
class HostBoundary : public ::testing::Test {
  protected:
    // Without an open window nothing would be recorded, and the checks for no publication would
    // pass for the wrong reason.
    void SetUp() override { ASSERT_TRUE(messenger.isOpen()); }
    void TearDown() override { unload(); }

    // Status texts, in the order received.
    std::vector<std::u16string> published() {
        std::vector<std::u16string> texts;
        for (const auto& record : messenger.received()) {
            texts.push_back(record.text());
        }
        return texts;
    }

    hostkit::RecordingWindow messenger;
};

TEST_F(HostBoundary, RequestBeforeLoadIsUnavailable) {
    EXPECT_EQ(ask(get("version")).bytes,
              "PLUGIN/2.0 503 Service Unavailable\r\nCharset: Shift_JIS\r\n\r\n");
}

TEST_F(HostBoundary, LoadStartsAnEmptyPluginAndPublishesNothing) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    ASSERT_TRUE(currentContext());
    EXPECT_TRUE(currentContext()->pluginDirectory.empty());
    EXPECT_EQ(currentContext()->versionText, u"Chatterwick/1.0");
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(ask(get("version")).bytes,
              "PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Chatterwick/1.0\r\n\r\n");
}

TEST_F(HostBoundary, LoadKeepsTheDirectoryAndFreesItsBlock) {
    const std::string directory = "C:\\host\\plugin\\chatterwick\\";
    ASSERT_EQ(load(hostBlock(directory), static_cast<std::int32_t>(directory.size())), TRUE);
    EXPECT_EQ(currentContext()->pluginDirectory, u"C:\\host\\plugin\\chatterwick\\");

    // The block does hold a byte, so an empty directory shows that the count decides and not the
    // content. Each round also loads over a plug-in that is still running.
    for (const std::int32_t count : {0, -1}) {
        ASSERT_EQ(load(hostBlock("x"), count), TRUE);
        EXPECT_TRUE(currentContext()->pluginDirectory.empty()) << count;
    }
}

TEST_F(HostBoundary, FrameworkHandlersAreRegisteredUnderTheirIds) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    using Function = void (*)(PluginContext&, Request&, Response&);
    const std::pair<std::u16string, Function> expected[] = {
        {u"installedplugin", recordInstalledPlugins},
        {u"ghostpathlist", recordGhostPaths},
        {u"balloonpathlist", recordBalloonPaths},
        {u"headlinepathlist", recordHeadlinePaths},
        {u"pluginpathlist", recordPluginPaths},
        {u"OnGhostInfoUpdate", recordGhostInfoUpdate},
        {u"OnGhostBoot", recordGhostBoot},
        {u"OnGhostExit", recordGhostExit},
        {u"OnSecondChange", deliverPendingEvent},
    };
    const HandlerTable& table = currentContext()->frameworkHandlers;
    // The equal size together with a successful lookup of each distinct id proves that the table
    // holds these entries and no others.
    EXPECT_EQ(table.size(), std::size(expected));
    for (const auto& [id, function] : expected) {
        const auto entry = table.find(id);
        ASSERT_NE(entry, table.end());
        // target gives null unless the stored callable is exactly this pointer type, so
        // registering a lambda that wraps the function would fail here.
        const Function* target = entry->second.target<Function>();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(*target, function);
    }
}

TEST_F(HostBoundary, ResponseBlockHoldsTheBytesAndOneZeroByte) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    const HostAnswer answer = ask(get("OnSecondChange"));
    EXPECT_EQ(answer.bytes, "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
    EXPECT_TRUE(answer.zeroTerminated);
}

TEST_F(HostBoundary, EveryRequestByteReachesThePlugin) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    ask(ghostRequest("OnGhostBoot", "Ann", "a"));
    ask(get("OnSetOriginalText", {"a", "x\0y"s}));
    ASSERT_EQ(published().size(), 2u);
    EXPECT_EQ(published().back(), STATUS_ON + u"x\0y"s + STATUS_END);
}

TEST_F(HostBoundary, MalformedCallsAreAnsweredWithoutReadingOutOfBounds) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    const std::string internalError =
        "PLUGIN/2.0 500 Internal Server Error\r\nCharset: Shift_JIS\r\n\r\n";

    std::int32_t count = 5;
    HGLOBAL block = request(nullptr, &count);  // no block: an empty request
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(block), static_cast<std::size_t>(count)),
              internalError);
    GlobalFree(block);

    count = -7;  // a negative count reads nothing
    block = request(hostBlock(get("version")), &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(block), static_cast<std::size_t>(count)),
              internalError);
    GlobalFree(block);

    EXPECT_EQ(request(hostBlock(hostkit::composeRequest({})), nullptr), nullptr);
}

TEST_F(HostBoundary, UnloadPublishesSwitchedOffOnceAndThenDoesNothing) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    ask(ghostRequest("OnGhostBoot", "Ann", "a"));
    ask(ghostRequest("OnGhostBoot", "Bee", "b"));
    ask(get("OnSetOriginalText", {"a", "hi"}));
    messenger.clear();

    EXPECT_EQ(unload(), TRUE);
    EXPECT_FALSE(currentContext());
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(published()[0], STATUS_OFF + u"Ann, Bee" + STATUS_END);  // talk texts are gone
    EXPECT_TRUE(talkTexts().empty());

    EXPECT_EQ(unload(), TRUE);
    EXPECT_EQ(published().size(), 1u);
}

TEST_F(HostBoundary, SecondLoadEndsTheFirstPluginBeforeStartingAnEmptyOne) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    ask(ghostRequest("OnGhostBoot", "Ann", "a"));
    ask(get("ghostpathlist", {"C:\\g"}));
    queuePendingEvent(*currentContext(), PendingEvent{u"OnQueued", {}});
    messenger.clear();

    ASSERT_EQ(load(nullptr, 0), TRUE);
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(published()[0], STATUS_OFF + u"Ann" + STATUS_END);
    EXPECT_TRUE(currentContext()->ghosts.empty());
    EXPECT_TRUE(currentContext()->ghostPaths.empty());
    EXPECT_TRUE(currentContext()->pendingEvents.empty());
    EXPECT_EQ(ask(get("OnSecondChange")).bytes,
              "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n");
}

TEST_F(HostBoundary, ProcessDetachEndsAPluginTheHostDidNotUnload) {
    ASSERT_EQ(load(nullptr, 0), TRUE);
    ask(ghostRequest("OnGhostBoot", "Ann", "a"));
    messenger.clear();
    // Called directly, since the plug-in's code is part of this test program and no library is
    // released. The unload in TearDown then finds nothing left to end.
    detachProcess();
    EXPECT_FALSE(currentContext());
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(published()[0], STATUS_OFF + u"Ann" + STATUS_END);

    detachProcess();  // unloaded: nothing more
    EXPECT_EQ(published().size(), 1u);
}

// Starting a plug-in from its definition, with hooks of the test's own.
struct SeenByTheLoadHook {
    bool ran = false;
    std::u16string versionText;
    std::size_t pluginHandlers = 0;
};
// A global, because the load hook is a plain function pointer without parameters and has no other
// way to hand back what it saw. Each use resets it first.
SeenByTheLoadHook seenByTheLoadHook;

void answerTest(PluginContext&, Request&, Response& response) {
    response.status = STATUS_OK;
}

// The result is a template parameter because a plain function pointer cannot carry a captured
// value. The hook reads the current context, so it may run only while one exists.
template <bool result>
bool recordingLoadHook() {
    seenByTheLoadHook = {true, currentContext()->versionText,
                         currentContext()->pluginHandlers.size()};
    return result;
}

// OnGhostBoot is also the id of a framework handler; the two tables are separate, so registering
// it here must leave the framework's entry alone.
const HandlerRegistration TEST_HANDLERS[] = {{u"OnTest", answerTest}, {u"OnGhostBoot", answerTest}};

TEST(StartPlugin, RunsTheLoadHookThenSetsTheVersionAndRegistersTheHandlers) {
    struct Case {
        const char* name;
        bool (*onLoad)();
        bool started;
    };
    // The hook's result decides only what startPlugin returns: after a failure the version and the
    // handlers are set just as after a success.
    const Case cases[] = {
        {"a hook that succeeds", recordingLoadHook<true>, true},
        {"a hook that fails: registered all the same", recordingLoadHook<false>, false},
        {"no hook", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seenByTheLoadHook = {};
        // The context is made directly and not through load, so the only definition started is the
        // test's own.
        currentContext() = createPluginContext();
        // An empty handler already under one of the ids to register. The hook must see this single
        // entry, and registration must replace it, so the table ends with 2 entries and not 3.
        currentContext()->pluginHandlers[u"OnGhostBoot"] = Handler();
        const PluginDefinition plugin{u"Test/2.0", TEST_HANDLERS, c.onLoad, nullptr};

        EXPECT_EQ(startPlugin(plugin), c.started);

        EXPECT_EQ(seenByTheLoadHook.ran, c.onLoad != nullptr);
        // Empty in all three cases: a hook runs before the version is set, and without a hook the
        // reset record is untouched.
        EXPECT_EQ(seenByTheLoadHook.versionText, u"");
        // The 1 is the entry placed above, which shows that the hook runs before the two handlers
        // are registered.
        EXPECT_EQ(seenByTheLoadHook.pluginHandlers, c.onLoad != nullptr ? 1u : 0u);
        const PluginContext& context = *currentContext();
        EXPECT_EQ(context.versionText, u"Test/2.0");
        ASSERT_EQ(context.pluginHandlers.size(), 2u);
        for (const auto& id : {u"OnTest", u"OnGhostBoot"}) {
            const auto* function = context.pluginHandlers.at(id)
                                       .target<void (*)(PluginContext&, Request&, Response&)>();
            ASSERT_NE(function, nullptr);
            EXPECT_EQ(*function, answerTest);
        }
        EXPECT_EQ(context.frameworkHandlers.size(), 9u);  // the framework's own, untouched
        // No fixture cleans up here, and the next test requires that no context is left.
        currentContext().reset();
    }
}

TEST(StartPlugin, WithoutAPluginContextRunsNothing) {
    ASSERT_FALSE(currentContext());
    seenByTheLoadHook = {};
    // The hook would dereference the missing context, so startPlugin has to check for one before
    // it calls the hook.
    const PluginDefinition plugin{u"Test/2.0", TEST_HANDLERS, recordingLoadHook<true>, nullptr};
    EXPECT_FALSE(startPlugin(plugin));
    EXPECT_FALSE(seenByTheLoadHook.ran);
}

}  // namespace
}  // namespace chatterwick
