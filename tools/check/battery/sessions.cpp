// Sessions of many requests: random ones from --seed, the plug-in's own IDs, a session file.

#include "tools/check/battery/checks.h"

#include <array>
#include <random>

#include "tools/check/battery/steps.h"
#include "tools/common/session.h"

namespace chatterwick::tool::checks {

namespace {

// The IDs of this host's own requests, which every plug-in is sent.
constexpr std::array<std::string_view, 8> HOST_IDS = {
    "version",           "OnSecondChange",  "OnGhostBoot",       "OnGhostExit",
    "OnGhostInfoUpdate", "installedplugin", "OnSetOriginalText", "OnChatterwickRandom"};

// Requests in the session; after the first ones, what the plug-in holds may
// not grow by a block every few requests.
constexpr int SESSION_REQUESTS = 1000;
constexpr int SETTLED_AFTER = 200;
constexpr std::size_t GROWTH_BLOCKS = (SESSION_REQUESTS - SETTLED_AFTER) / 10;

}  // namespace

// A reproducible session of requests the host might send, and some it would
// not, long enough to meet a fault that comes every few hundred requests.
CheckResult randomSession(PluginUnderCheck& plugin, const CheckInput& input) {
    std::mt19937_64 random(input.seed);
    const auto pick = [&random](std::size_t count) {
        return static_cast<std::size_t>(random() % count);
    };
    std::vector<std::string> ids(HOST_IDS.begin(), HOST_IDS.end());
    ids.insert(ids.end(), input.ids.begin(), input.ids.end());
    const std::vector<CharsetIndex> charsets = convertedCharsets();
    const auto failure = [&input](const std::string& why) {
        return fail(Kind::leak, "seed " + std::to_string(input.seed) + ", " + why);
    };
    loadInFolder(plugin);
    std::size_t settledBlocks = 0;
    std::size_t settledBytes = 0;
    for (int operation = 1; operation <= SESSION_REQUESTS; ++operation) {
        const CharsetIndex charset = charsets[pick(charsets.size())];
        std::vector<std::string> references(pick(6));
        for (std::string& reference : references) {
            for (std::size_t n = pick(12); n > 0; --n) {
                reference.push_back(pick(4) == 0 ? static_cast<char>(1 + pick(255))
                                                 : static_cast<char>('a' + pick(26)));
            }
            std::erase_if(reference, [](char byte) { return byte == '\r' || byte == '\n'; });
        }
        const std::string& id = ids[pick(ids.size())];
        const std::string request = requestOf(pick(2) == 0 ? "GET" : "NOTIFY", nameOf(charset),
                                              encodedIn(id, charset), references);
        askWellFormed(plugin, request, Expect::anyStatus,
                      "seed " + std::to_string(input.seed) + ", operation " +
                          std::to_string(operation) + " (ID " + id + ")");
        if (pick(50) == 0) {  // the host restarts the plug-in
            noteResult(plugin, plugin.unload(), "unload");
            loadInFolder(plugin);
        }
        if (operation == SETTLED_AFTER) {
            settledBlocks = plugin.blocksHeld();
            settledBytes = plugin.bytesHeld();
        }
    }
    if (plugin.watching() && plugin.blocksHeld() >= settledBlocks + GROWTH_BLOCKS) {
        return failure("the plug-in holds " + std::to_string(plugin.blocksHeld() - settledBlocks) +
                       " more block(s) of " + std::to_string(plugin.bytesHeld() - settledBytes) +
                       " bytes after request " + std::to_string(SESSION_REQUESTS) +
                       " than after request " + std::to_string(SETTLED_AFTER) +
                       ": blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    return unloadEnds(plugin);
}

namespace {

// A long stretch of the host's cheapest request, its every second: past any
// round count a shorter check stops at, and long enough for a heap that
// grows by a few bytes a request to show it.
constexpr int STRETCH_REQUESTS = 5000;
// The heap sampled every so many requests, and the process's state read
// every so many calls (each reading costs, the more under Wine; a change of
// the state is seen by every other check too).
constexpr int STRETCH_SAMPLE_EVERY = 25;
constexpr int STRETCH_STATE_EVERY = 500;

}  // namespace

// The host's OnSecondChange, five thousand times in one load, as a host
// sends it through an hour and a half; the plug-in's own IDs among them once
// in every hundred. The stretch stops at the first fault: the rest would only
// repeat it.
CheckResult longSession(PluginUnderCheck& plugin, const CheckInput& input) {
    const std::string second = requestOf("GET", "UTF-8", "OnSecondChange", {"0", "0", "0", "0"});
    std::vector<std::string> own;
    for (const std::string& id : input.ids) {
        own.push_back(requestOf("GET", "UTF-8", id, {"0"}));
    }
    loadInFolder(plugin);
    plugin.readSparsely(STRETCH_STATE_EVERY, STRETCH_SAMPLE_EVERY, "request");
    for (int sent = 1; sent <= STRETCH_REQUESTS; ++sent) {
        const bool ownId = !own.empty() && sent % 100 == 50;
        const std::string& request = ownId ? own[(sent / 100) % own.size()] : second;
        if (!askWellFormed(plugin, request, Expect::anyStatus,
                           "request " + std::to_string(sent) + " of the stretch") ||
            plugin.firstFault()) {
            break;
        }
    }
    plugin.readSparsely(1, STRETCH_SAMPLE_EVERY, "request");
    return unloadEnds(plugin);
}

namespace {

// The references a plug-in's own ID is sent with: none, those of a typical
// host event, and hostile ones.
std::vector<std::pair<std::string, std::vector<std::string>>> referenceSets(CharsetIndex charset) {
    const std::string bad = invalidIn(charset);
    return {
        {"no references", {}},
        {"one reference", {"0"}},
        {"two references", {"0", encodedIn("みどり", charset)}},
        {"typical references", {"0", "Emily", "shell", encodedIn("みどり", charset), "default"}},
        {"a reference of 100000 bytes", {std::string(100000, 'a')}},
        {"2000 references", std::vector<std::string>(2000, "x")},
        {"separators in references",
         {"a\x01"
          "b\x01",
          "\x01", "", "Reference0: z", "a\tb: c"}},
        {"bytes that are no text", {bad, "a" + bad + "b"}},
    };
}

}  // namespace

CheckResult ownIds(PluginUnderCheck& plugin, const CheckInput& input) {
    // The optional header lines, each way, with one reference.
    const std::vector<std::pair<std::string, OptionalLines>> lineSets = {
        {"one reference and no Sender line", {true, false, false}},
        {"one reference and no Charset line", {false, true, false}},
        {"one reference and a SecurityLevel line", {true, true, true}},
    };
    loadInFolder(plugin);
    for (const std::string& id : input.ids) {
        for (const char* method : {"GET", "NOTIFY"}) {
            for (CharsetIndex charset : convertedCharsets()) {
                const std::string asked =
                    std::string(method) + " " + id + " in " + nameOf(charset) + " with ";
                for (const auto& [what, references] : referenceSets(charset)) {
                    askWellFormed(
                        plugin,
                        requestOf(method, nameOf(charset), encodedIn(id, charset), references),
                        Expect::anyStatus, asked + what);
                }
                for (const auto& [what, lines] : lineSets) {
                    askWellFormed(
                        plugin,
                        requestOf(method, nameOf(charset), encodedIn(id, charset), {"0"}, lines),
                        Expect::anyStatus, asked + what);
                }
            }
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

namespace {

// An expectation of the answer before it, told in the simulator's words; the
// messenger's are the simulator's alone, as the check opens no window. An
// answer that was not well formed is a fault already.
void judgeExpectation(PluginUnderCheck& plugin, const Step& step, const StepGave& gave,
                      const std::string& at) {
    if (!step.expectation.ofAnAnswer() || !gave.answer) {
        return;
    }
    const tool::Judgement judgement = judge(step.expectation, gave);
    if (!judgement.met) {
        plugin.formFault(Kind::unmetExpectation, at + unmetWords(judgement));
    }
}

}  // namespace

// Every request of the session file, in order, judged like every other answer,
// and the expectations after them.
CheckResult sessionSteps(PluginUnderCheck& plugin, const CheckInput& input) {
    const SessionFileText file = readSessionFile(input.sessionFile);
    if (!file.text) {
        return fail(Kind::sessionFile,
                    "cannot read the session file " + input.sessionName + ": " + file.error);
    }
    const ParsedSession session = parseSession(*file.text);
    if (session.error) {
        return fail(Kind::sessionFile, input.sessionName + ":" +
                                           std::to_string(session.error->line) + ": " +
                                           session.error->message);
    }
    bool loaded = false;
    StepGave gave;  // by the last request, for the expectations after it
    for (const Step& step : session.steps) {
        const std::string at = input.sessionName + ":" + std::to_string(step.line) + ": ";
        if (!plugin.library().isOpen()) {
            if (const std::string error = plugin.open(); !error.empty()) {
                return fail(Kind::cannotOpen, at + error);
            }
        }
        switch (step.kind) {
            case StepKind::Load:
                // The folder a load line names is the run's: the session's
                // own was another machine's, or this one's outside the run.
                plugin.load(step.directory ? std::optional(plugin.folderForLoad()) : std::nullopt);
                loaded = true;
                break;
            case StepKind::Request:
                plugin.placeNextRequest(at.substr(0, at.size() - 2));
                gave.request = true;
                gave.answer = askForAnswer(plugin, step.request.bytes, at.substr(0, at.size() - 2));
                break;
            case StepKind::Unload:
                plugin.unload();
                loaded = false;
                break;
            case StepKind::Detach:
                plugin.detach();
                loaded = false;
                break;
            case StepKind::Expect:
                judgeExpectation(plugin, step, gave, at);
                break;
            case StepKind::Open:
            case StepKind::Close:
                break;  // the check opens no messenger window
        }
    }
    if (loaded) {
        plugin.unload();
    }
    plugin.checkNothingLeft("the session");
    return pass();
}

}  // namespace chatterwick::tool::checks
