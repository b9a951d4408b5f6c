// The plug-in's lifetime: loads and unloads twice, requests outside a load, repeated cycles,
// process detach.

#include "tools/check/battery/checks.h"

#include <algorithm>

#include "tools/check/battery/steps.h"
#include "tools/common/answer_words.h"

namespace chatterwick::tool::checks {

CheckResult loadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin, "the first load");
    loadInFolder(plugin, "the second load");
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    return unloadEnds(plugin);
}

CheckResult unloadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    noteResult(plugin, plugin.unload(), "the first unload");
    noteResult(plugin, plugin.unload(), "the second unload");
    plugin.checkNothingLeft("unload");
    return pass();
}

namespace {

// The host never asks while no plug-in is loaded; an answer, if any, still
// keeps the contract and the form.
void askWhileUnloaded(PluginUnderCheck& plugin) {
    const std::string request = versionRequest("UTF-8");
    const PluginAnswer answer = plugin.request(request);
    if (answer.hasBlock && answer.read) {
        if (const Judgement judgement = judgeAnswer(request, answer.bytes); judgement.fault) {
            plugin.formFault(judgement.fault->kind, judgement.fault->text);
        }
    }
}

}  // namespace

// Then loaded and unloaded: a host opens a library only to load it.
CheckResult requestBeforeLoad(PluginUnderCheck& plugin, const CheckInput&) {
    askWhileUnloaded(plugin);
    loadInFolder(plugin);
    return unloadEnds(plugin);
}

CheckResult requestAfterUnload(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    plugin.unload();
    askWhileUnloaded(plugin);
    plugin.checkNothingLeft("unload");
    return pass();
}

// Load, requests and unload, again and again: what the plug-in still holds
// after unload may stay (until process detach), but may not grow each time.
CheckResult repeatedCycles(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int CYCLES = 6;
    std::vector<std::size_t> held;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const std::string inCycle = "cycle " + std::to_string(cycle);
        noteResult(plugin, plugin.load(plugin.folderForLoad()), (inCycle + ": load").c_str());
        std::vector<std::string> ids = {"version", "OnSecondChange", "OnChatterwickCheck"};
        ids.insert(ids.end(), input.ids.begin(), input.ids.end());
        for (const std::string& id : ids) {
            for (const char* method : {"GET", "NOTIFY"}) {
                askWellFormed(plugin, requestOf(method, "UTF-8", id, {"0", "x"}), Expect::anyStatus,
                              inCycle + ", " + method + " " + id);
            }
        }
        noteResult(plugin, plugin.unload(), (inCycle + ": unload").c_str());
        held.push_back(plugin.bytesHeld());
    }
    bool grows = true;
    for (int cycle = 2; cycle < CYCLES; ++cycle) {
        grows = grows && held[cycle] > held[cycle - 1];
    }
    if (plugin.watching() && grows) {
        return fail(Kind::leak,
                    "the plug-in holds more after every load and unload (" +
                        std::to_string(held[1]) + " bytes after cycle 2, " +
                        std::to_string(held[CYCLES - 1]) + " after cycle " +
                        std::to_string(CYCLES) +
                        "): blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    plugin.checkNothingLeft("unload");
    return pass();
}

// A host started and ended a hundred times in one process (a user who
// switches plug-ins on and off): the heap may not grow by a few bytes at
// every load and unload, a leak too small for repeated-cycles' six cycles.
CheckResult manyCycles(PluginUnderCheck& plugin, const CheckInput&) {
    constexpr int CYCLES = 100;
    // Requests in a cycle, as a host sends a few before it is ended: a cache
    // a plug-in fills over its first hundred requests is full by the cycles
    // judged. The heap is sampled once a cycle, and the state read every
    // so many calls.
    constexpr int REQUESTS = 10;
    constexpr int READ_EVERY = 12;
    const std::string second = requestOf("GET", "UTF-8", "OnSecondChange", {"0", "0", "0", "0"});
    plugin.readSparsely(READ_EVERY, REQUESTS, "load cycle", REQUESTS);
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const std::string inCycle = "cycle " + std::to_string(cycle);
        noteResult(plugin, plugin.load(plugin.folderForLoad()), (inCycle + ": load").c_str());
        for (int sent = 0; sent < REQUESTS; ++sent) {
            if (!askWellFormed(plugin, second, Expect::anyStatus, inCycle) || plugin.firstFault()) {
                cycle = CYCLES;
                break;
            }
        }
        if (cycle == CYCLES) {
            plugin.readSparsely(1, REQUESTS, "load cycle",
                                REQUESTS);  // the last unload judged in full
        }
        noteResult(plugin, plugin.unload(), (inCycle + ": unload").c_str());
    }
    plugin.checkNothingLeft("unload");
    return pass();
}

// The host's own end of a plug-in: unload, the library released as soon as
// unload returns, and the host living on after it on the same thread.
CheckResult hostAfterRelease(PluginUnderCheck& plugin, const CheckInput& input) {
    loadInFolder(plugin);
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    std::vector<std::string> ids = {"OnSecondChange"};
    ids.insert(ids.end(), input.ids.begin(), input.ids.end());
    for (const std::string& id : ids) {
        askWellFormed(plugin, requestOf("GET", "UTF-8", id, {"0"}), Expect::anyStatus);
    }
    noteResult(plugin, plugin.unloadAsAHost(), "unload");
    return pass();
}

// The host's process ends without unload, as a process of its platform
// ends: what the plug-in does then is judged by how the child ends, after
// its verdict.
CheckResult processDetach(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    plugin.detachAtProcessEnd();
    return pass();
}

// The host started again: the library opened anew from the same folder,
// where what the plug-in wrote beside itself is still there.
CheckResult restart(PluginUnderCheck& plugin, const CheckInput&) {
    const auto before = plugin.filesInFolder();
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
            if (const std::string error = plugin.open(); !error.empty()) {
                return fail(Kind::cannotOpen, "opening it again: " + error);
            }
        }
        const std::string inRun = run == 1 ? "the first run" : "after the restart";
        noteResult(plugin, plugin.load(plugin.folderForLoad()), (inRun + ": load").c_str());
        askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus, inRun);
        noteResult(plugin, plugin.unload(), (inRun + ": unload").c_str());
        plugin.detach();
    }
    const auto after = plugin.filesInFolder();
    for (const std::string& file : before) {
        if (std::find(after.begin(), after.end(), file) == after.end()) {
            return fail(Kind::filesLost, "the plug-in's file " + file + " is gone after a restart");
        }
    }
    const std::size_t own = after.size() - std::min(after.size(), before.size());
    return pass(own == 0 ? std::string()
                         : std::to_string(own) + " file(s) of its own beside it kept");
}

}  // namespace chatterwick::tool::checks
