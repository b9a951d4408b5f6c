// The plug-in's hooks and handlers, started from its definition as the
// framework starts it, with a messenger window that records every publication.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_lifetime.h"
#include "messenger/plugin_hooks.h"
#include "messenger/send_backoff.h"
#include "messenger/served_windows.h"
#include "messenger/talk_texts.h"
#include "platform/peer_api.h"
#include "protocol/plugin_context.h"
#include "support/recording_messenger_window.h"
#include "support/response_checks.h"

namespace chatterwick {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingMessengerWindow;

// The separators are two literal characters, a backslash and a zero, not NULs. In "\\01" the
// separator is followed by the flag 1, so statusOn(u"Ay") reads
// Chatterwick\0Music\01\0{0}\0Ay\0\0.
std::u16string statusOn(std::u16string_view items) {
    return u"Chatterwick\\0Music\\01\\0{0}\\0" + std::u16string(items) + u"\\0\\0";
}

// Here "\\00" is again a separator plus a flag, this time 0.
std::u16string statusOff(std::u16string_view items) {
    return u"Chatterwick\\0Music\\00\\0{0}\\0" + std::u16string(items) + u"\\0\\0";
}

GhostEntry ghost(std::u16string key, std::u16string displayText) {
    GhostEntry entry;
    entry.ghostKey = std::move(key);
    entry.displayText = std::move(displayText);
    return entry;
}

// A loaded plug-in, as the host boundary leaves it, and a messenger window.
class PluginHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        talkTexts()[u"left over"] = u"from an earlier plug-in";
        currentContext() = std::make_unique<PluginContext>();
        ASSERT_TRUE(startPlugin(PLUGIN));
        messenger.emplace();
        ASSERT_TRUE(messenger->isOpen());
    }
    void TearDown() override {
        messenger.reset();
        currentContext().reset();
        talkTexts().clear();
        slowThreads().clear();
        servedWindows().clear();
    }

    // Looks the global up on each call, so it follows a test that installs a new context. A
    // reference kept across such a swap would dangle.
    PluginContext& context() { return *currentContext(); }

    // Runs the plug-in's handler for the ID, as the pipeline does once the
    // framework's handler for that ID, if any, has run.
    Response run(const std::u16string& id, std::vector<std::u16string> references = {}) {
        Request request;
        request.method = u"NOTIFY";
        request.id = id;
        request.references = std::move(references);
        Response response;
        const auto entry = context().pluginHandlers.find(id);
        if (entry == context().pluginHandlers.end()) {
            // ADD_FAILURE records the failure and carries on; the fatal assertions cannot be used
            // in a function that returns a value. The caller gets a default Response.
            ADD_FAILURE() << "no plug-in handler for the ID";
            return response;
        }
        entry->second(context(), request, response);
        return response;
    }

    // What the framework's boot handler would have recorded, then the plug-in's part.
    Response boot(std::u16string key, std::u16string displayText) {
        // The ghost has to be in the list before the handler runs, because the handler publishes
        // the list as it finds it and adds nothing itself.
        context().ghosts.push_back(ghost(std::move(key), std::move(displayText)));
        return run(u"OnGhostBoot");
    }

    // Drains the window: each call returns the texts received since the previous call, oldest
    // first. A test can therefore check one step at a time, but a second call without new activity
    // yields nothing.
    std::vector<std::u16string> published() {
        std::vector<std::u16string> texts;
        for (const auto& record : messenger->received()) {
            texts.push_back(record.text());
        }
        messenger->clear();
        return texts;
    }

    // Optional so that SetUp can open the window after the load and a test can close it early.
    std::optional<RecordingMessengerWindow> messenger;
};

using testing::expectOnlyStatus;

using HandlerFunction = void (*)(PluginContext&, Request&, Response&);

// Two std::function objects cannot be compared with each other, so the stored function pointer is
// taken out instead. target() gives null unless the handler holds exactly this pointer type, so an
// empty handler or a lambda comes back as nullptr and matches no expected function.
HandlerFunction functionOf(const Handler& handler) {
    const auto* function = handler.target<HandlerFunction>();
    return function != nullptr ? *function : nullptr;
}

TEST_F(PluginHooks, LoadSetsTheVersionRegistersTheHandlersAndPublishesNothing) {
    EXPECT_EQ(context().versionText, u"Chatterwick/1.0");
    EXPECT_EQ(context().pluginHandlers.size(), 5u);
    const std::pair<std::u16string, HandlerFunction> expected[] = {
        {u"OnGhostBoot", handleGhostChange},       {u"OnGhostExit", handleGhostChange},
        {u"OnGhostInfoUpdate", handleGhostChange}, {u"OnSetOriginalText", handleSetOriginalText},
        {u"OnSecondChange", handleSecondChange},
    };
    for (const auto& [id, function] : expected) {
        ASSERT_EQ(context().pluginHandlers.count(id), 1u);
        EXPECT_EQ(functionOf(context().pluginHandlers.at(id)), function);
    }
    EXPECT_TRUE(context().frameworkHandlers.empty());  // not the plug-in's to fill
    EXPECT_THAT(talkTexts(), IsEmpty());
    EXPECT_THAT(published(), IsEmpty());
}

// A second load on the same context must overwrite existing entries, both a wrong function and an
// empty handler. Registering with emplace, which keeps what is there, would fail here.
TEST_F(PluginHooks, LoadReplacesWhatWasRegisteredUnderItsIds) {
    context().pluginHandlers[u"OnSetOriginalText"] = handleGhostChange;
    context().pluginHandlers[u"OnGhostExit"] = Handler();
    talkTexts()[u"a"] = u"hello";

    ASSERT_TRUE(startPlugin(PLUGIN));

    EXPECT_EQ(functionOf(context().pluginHandlers[u"OnSetOriginalText"]), handleSetOriginalText);
    EXPECT_EQ(functionOf(context().pluginHandlers[u"OnGhostExit"]), handleGhostChange);
    EXPECT_THAT(talkTexts(), IsEmpty());
    EXPECT_THAT(published(), IsEmpty());
}

TEST_F(PluginHooks, GhostEventsAnswerNoContentAndPublishTheListAsItStands) {
    context().ghosts = {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")};
    talkTexts()[u"b"] = u"busy";
    for (const std::u16string id : {u"OnGhostBoot", u"OnGhostExit", u"OnGhostInfoUpdate"}) {
        // The IDs are plain ASCII, so narrowing them character by character loses nothing.
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        expectOnlyStatus(run(id, {u"ignored"}), 204);
        // Ghost a has no talk text and falls back to its display text, while b's talk text
        // replaces "Bee"; the items are joined with a comma and a space. The extra reference
        // passed to run has no effect.
        EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay, busy")));
    }
    context().ghosts.erase(context().ghosts.begin());  // what the framework does on exit
    // The handler does not remove the ghost: the loop above ran the same event and both were still
    // listed. Only the erase makes "Ay" disappear.
    expectOnlyStatus(run(u"OnGhostExit"), 204);
    EXPECT_THAT(published(), ElementsAre(statusOn(u"busy")));
}

struct SetOriginalTextCase {
    const char* name;
    TalkTextTable before;
    std::vector<std::u16string> references;
    int status;
    TalkTextTable after;
    std::optional<std::u16string> items;  // of the one publication; none when nothing is published
};

class SetOriginalText : public PluginHooks,
                        public ::testing::WithParamInterface<SetOriginalTextCase> {};

TEST_P(SetOriginalText, ChangesTheTableAsTheReferencesSayAndPublishes) {
    const SetOriginalTextCase& c = GetParam();
    // Fixed for every case, so an item string is always G's part and then H's: "Gee, Aitch" when
    // neither has a talk text.
    context().ghosts = {ghost(u"G", u"Gee"), ghost(u"H", u"Aitch")};
    talkTexts() = c.before;

    expectOnlyStatus(run(u"OnSetOriginalText", c.references), c.status);

    EXPECT_EQ(talkTexts(), c.after);
    if (c.items) {
        EXPECT_THAT(published(), ElementsAre(statusOn(*c.items)));
    } else {
        EXPECT_THAT(published(), IsEmpty());
    }
}

// An empty talk text differs from an absent one. With G stored as an empty string the items are ",
// Aitch", but with no entry for G they are "Gee, Aitch". A key alone therefore empties an existing
// entry and never creates one, while a key with an empty second reference does create one. The
// refused request leaves the table as it was and publishes nothing. Commas and backslash-zero
// pairs inside a talk text are stored and published unescaped.
const SetOriginalTextCase SET_ORIGINAL_TEXT_CASES[] = {
    {"SetsATalkText", {}, {u"G", u"hello"}, 204, {{u"G", u"hello"}}, u"hello, Aitch"},
    {"ReplacesATalkText", {{u"G", u"old"}}, {u"G", u"new"}, 204, {{u"G", u"new"}}, u"new, Aitch"},
    {"KeyAloneClearsTheTextButKeepsTheEntry",
     {{u"G", u"hello"}},
     {u"G"},
     204,
     {{u"G", u""}},
     u", Aitch"},
    {"KeyAloneForAnAbsentKeyStoresNothing", {}, {u"G"}, 204, {}, u"Gee, Aitch"},
    {"NoReferencesAreRefused", {{u"G", u"hello"}}, {}, 400, {{u"G", u"hello"}}, std::nullopt},
    {"ReferencesAfterTheSecondAreIgnored",
     {},
     {u"G", u"hello", u"extra"},
     204,
     {{u"G", u"hello"}},
     u"hello, Aitch"},
    {"EmptyTalkTextIsAnEmptyItem", {}, {u"H", u""}, 204, {{u"H", u""}}, u"Gee, "},
    {"KeyNoGhostHasIsStoredButNotShown", {}, {u"Z", u"zed"}, 204, {{u"Z", u"zed"}}, u"Gee, Aitch"},
    {"KeysDifferingInCaseAreDifferent",
     {{u"G", u"upper"}},
     {u"g", u"lower"},
     204,
     {{u"G", u"upper"}, {u"g", u"lower"}},
     u"upper, Aitch"},
    {"EmptyKeyIsAKeyLikeAnyOther", {}, {u"", u"x"}, 204, {{u"", u"x"}}, u"Gee, Aitch"},
    {"TalkTextIsStoredWhole",
     {},
     {u"G", u"a, b\\0 \u3042"},
     204,
     {{u"G", u"a, b\\0 \u3042"}},
     u"a, b\\0 \u3042, Aitch"},
};

// GoogleTest requires these names to be unique and made of letters, digits or underscores, so a
// new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, SetOriginalText, ::testing::ValuesIn(SET_ORIGINAL_TEXT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginHooks, TalkTextOfAnAbsentGhostIsShownWhenItBoots) {
    boot(u"a", u"Ay");
    run(u"OnSetOriginalText", {u"b", u"back soon"});
    // Setting b's text publishes too, although b is not in the list yet, so the same status
    // appears twice.
    EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay"), statusOn(u"Ay")));

    expectOnlyStatus(boot(u"b", u"Bee"), 204);
    EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay, back soon")));
}

// Talk texts live outside the ghost list, so an exit leaves them in place. The four publications
// follow the four steps: boot, set text, exit with an empty list, and a second boot that finds
// "hello" again.
TEST_F(PluginHooks, TalkTextSurvivesAnExitUntilTheNextHook) {
    boot(u"a", u"Ay");
    run(u"OnSetOriginalText", {u"a", u"hello"});
    context().ghosts.clear();
    run(u"OnGhostExit");
    boot(u"a", u"Ay");
    EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay"), statusOn(u"hello"), statusOn(u""),
                                         statusOn(u"hello")));

    // A new plug-in life forgets it.
    currentContext() = std::make_unique<PluginContext>();
    // Replacing the context alone would not drop the talk text, because the table is not part of
    // it; startPlugin empties it.
    ASSERT_TRUE(startPlugin(PLUGIN));
    boot(u"a", u"Ay");
    EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay")));
}

TEST_F(PluginHooks, UnloadPublishesTheSwitchedOffStatusWithDisplayTexts) {
    context().ghosts = {ghost(u"a", u"Ay"), ghost(u"b", u"Bee")};
    talkTexts()[u"a"] = u"hello";
    talkTexts()[u"b"] = u"";

    EXPECT_TRUE(onPluginUnload());

    EXPECT_THAT(talkTexts(), IsEmpty());
    // Had the talk texts still counted, the items would be "hello, " with b's left empty. The
    // expected "Ay, Bee" shows that they are ignored in the final status.
    EXPECT_THAT(published(), ElementsAre(statusOff(u"Ay, Bee")));
    EXPECT_EQ(context().ghosts.size(),
              2u);  // a copy was published; the context is the host's to end
}

TEST_F(PluginHooks, UnloadWithoutGhostsStillPublishes) {
    EXPECT_TRUE(onPluginUnload());
    EXPECT_THAT(published(), ElementsAre(statusOff(u"")));
}

#ifndef _WIN32
// The threads that kept publications waiting are remembered for one plug-in
// life: after unload, and after a load, every window starts on the whole
// budget again.
TEST_F(PluginHooks, BothHooksForgetTheSlowMessengers) {
    std::unique_ptr<RecordingMessengerWindow> slow;
    std::thread([&] { slow = std::make_unique<RecordingMessengerWindow>(); }).join();
    platform::spendTimeHandling(slow->handle(), 1500, platform::EVERY_MESSAGE);
    for (const bool byUnload : {true, false}) {
        SCOPED_TRACE(byUnload ? "unload" : "load");
        boot(u"a", u"Ay");
        EXPECT_EQ(slowThreads().size(), 1u);
        if (byUnload) {
            EXPECT_TRUE(onPluginUnload());
        } else {
            ASSERT_TRUE(startPlugin(PLUGIN));
        }
        EXPECT_EQ(slowThreads().size(), 0u);
        platform::advanceTickCount(2000);  // the slow one is idle again
    }
    EXPECT_EQ(published().size(), 3u);  // two boots and the unload's
}
#endif

std::vector<std::u16string> textsOf(RecordingMessengerWindow& window) {
    std::vector<std::u16string> texts;
    for (const auto& record : window.received()) {
        texts.push_back(record.text());
    }
    window.clear();
    return texts;
}

#ifndef _WIN32
// OnSecondChange sends the current status to the windows that do not hold the
// last one published, at most once a second (passed on the stand-in's clock),
// and never before something was published in this plug-in life.
TEST_F(PluginHooks, OnSecondChangeCatchesUpAWindowThatAppearedLate) {
    const auto secondChange = [&] {
        const Response response = run(u"OnSecondChange");
        EXPECT_FALSE(response.status.has_value());  // the framework's handler answers
    };
    messenger.reset();
    RecordingMessengerWindow early;
    secondChange();
    EXPECT_THAT(textsOf(early), IsEmpty()) << "nothing published yet";

    boot(u"a", u"Ay");
    run(u"OnSetOriginalText", {u"a", u"hello"});
    EXPECT_THAT(textsOf(early), ElementsAre(statusOn(u"Ay"), statusOn(u"hello")));
    RecordingMessengerWindow late;
    secondChange();
    EXPECT_THAT(textsOf(late), ElementsAre(statusOn(u"hello")));
    EXPECT_THAT(textsOf(early), IsEmpty()) << "it holds the status already";

    RecordingMessengerWindow later;
    secondChange();
    EXPECT_THAT(textsOf(later), IsEmpty()) << "within a second of the last catch-up";
    platform::advanceTickCount(CATCH_UP_INTERVAL_MS);
    secondChange();
    platform::advanceTickCount(CATCH_UP_INTERVAL_MS);
    secondChange();
    EXPECT_THAT(textsOf(later), ElementsAre(statusOn(u"hello")));
    EXPECT_THAT(textsOf(late), IsEmpty());
    EXPECT_THAT(textsOf(early), IsEmpty());

    // A publication serves all three; the next catch-up has nothing to send.
    boot(u"b", u"Bee");
    platform::advanceTickCount(CATCH_UP_INTERVAL_MS);
    secondChange();
    for (RecordingMessengerWindow* window : {&early, &late, &later}) {
        EXPECT_THAT(textsOf(*window), ElementsAre(statusOn(u"hello, Bee")));
    }

    // Once switched off, and in the next plug-in life until it publishes,
    // there is nothing to catch up to.
    EXPECT_TRUE(onPluginUnload());
    EXPECT_THAT(textsOf(early), ElementsAre(statusOff(u"Ay, Bee")));
    ASSERT_TRUE(startPlugin(PLUGIN));
    RecordingMessengerWindow afterUnload;
    platform::advanceTickCount(CATCH_UP_INTERVAL_MS);
    secondChange();
    EXPECT_THAT(textsOf(afterUnload), IsEmpty());
    EXPECT_THAT(textsOf(early), IsEmpty());
}

#endif

// A window that appears while no window exists is sent what was published
// before it came: a listener started after the ghost talked shows the talk.
TEST_F(PluginHooks, OnSecondChangeSendsWhatWasPublishedBeforeAnyWindowExisted) {
    messenger.reset();
    boot(u"a", u"Ay");
    run(u"OnSetOriginalText", {u"a", u"hello"});
    RecordingMessengerWindow late;
    run(u"OnSecondChange");
    EXPECT_THAT(textsOf(late), ElementsAre(statusOn(u"hello")));
}

#ifndef _WIN32
// A messenger whose thread kept a publication waiting is backed off; once it
// answers again, the catch-up sends it the status it missed, and the windows
// that hold it get nothing more.
TEST_F(PluginHooks, OnSecondChangeCatchesUpAMessengerThatRecoveredFromABackOff) {
    std::unique_ptr<RecordingMessengerWindow> slow;
    std::thread([&] { slow = std::make_unique<RecordingMessengerWindow>(); }).join();
    platform::spendTimeHandling(slow->handle(), 1500, 1);  // slow for one message

    boot(u"a", u"Ay");
    EXPECT_EQ(slowThreads().size(), 1u);
    run(u"OnSetOriginalText", {u"a", u"hello"});  // skipped: backed off
    EXPECT_THAT(textsOf(*slow), ElementsAre(statusOn(u"Ay")));
    EXPECT_THAT(published(), ElementsAre(statusOn(u"Ay"), statusOn(u"hello")));

    run(u"OnSecondChange");  // before its retry time: still skipped
    EXPECT_THAT(textsOf(*slow), IsEmpty());
    platform::advanceTickCount(static_cast<DWORD>(FIRST_BACKOFF_MS));
    run(u"OnSecondChange");
    EXPECT_THAT(textsOf(*slow), ElementsAre(statusOn(u"hello")));
    EXPECT_EQ(slowThreads().size(), 0u);
    EXPECT_THAT(published(), IsEmpty());
}
#endif

// A missing window is not an error: the request is still answered with 204, the text is stored and
// unloading reports success.
TEST_F(PluginHooks, WithoutAMessengerTheHandlersStillSucceed) {
    messenger.reset();
    boot(u"a", u"Ay");
    expectOnlyStatus(run(u"OnSetOriginalText", {u"a", u"hello"}), 204);
    EXPECT_EQ(talkTexts().at(u"a"), u"hello");
    EXPECT_TRUE(onPluginUnload());
}

// Uses plain TEST because the fixture's SetUp would create a context. The window is open here, so
// an empty record means that nothing was sent, not that nobody was listening. The talk texts end
// up cleared even though there is no context.
TEST(PluginHooksWithoutContext, LoadRefusesAndUnloadPublishesNothing) {
    ASSERT_FALSE(currentContext());
    RecordingMessengerWindow messenger;
    talkTexts()[u"a"] = u"hello";

    EXPECT_FALSE(startPlugin(PLUGIN));
    EXPECT_TRUE(onPluginUnload());

    EXPECT_THAT(talkTexts(), IsEmpty());
    EXPECT_THAT(messenger.received(), IsEmpty());
}

}  // namespace
}  // namespace chatterwick
