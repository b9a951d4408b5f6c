// The plug-in's lifetime: loads and unloads twice, requests outside a load, repeated cycles,
// process detach.

#include "tools/check/checks.h"

#include "tools/check/check_steps.h"
#include "tools/common/answer_words.h"

namespace chatterwick::tool::checks {

// Calls load, request, unload and detach in orders a host would normally avoid, and judges the
// return values, the form of the answers and the memory still held. Most checks are a list of
// steps for firstProblem, where an empty text means go on and the first other text becomes the
// failure. Where memory is checked, that comes after the last unload or the detach.
CheckResult loadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    return firstProblem(
        [&] { return expectResult(plugin.load(std::nullopt), "the first load"); },
        [&] { return expectResult(plugin.load(std::string(DIRECTORY)), "the second load"); },
        [&] { return askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus); },
        [&] { return unloadEnds(plugin).detail; });
}

CheckResult unloadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    return firstProblem([&] { return expectResult(plugin.unload(), "the first unload"); },
                        [&] { return expectResult(plugin.unload(), "the second unload"); },
                        [&] {
                            // This step returns an empty text, so it cannot fail the sequence
                            // itself. It is reached only when both unloads returned 1.
                            plugin.checkNothingLeft("unload");
                            return std::string();
                        });
}

namespace {

// The host never asks while no plug-in is loaded; an answer, if any, still
// keeps the contract and the form.
std::string askWhileUnloaded(PluginUnderCheck& plugin) {
    const std::string request = versionRequest("UTF-8");
    const PluginAnswer answer = plugin.request(request);
    // Unlike askWellFormed, this accepts a missing block. Only a block that did come back is
    // judged.
    const auto fault = answer.hasBlock ? judgeAnswer(request, answer.bytes).fault : std::nullopt;
    return fault ? wordsFor(*fault) : std::string();
}

}  // namespace

CheckResult requestBeforeLoad(PluginUnderCheck& plugin, const CheckInput&) {
    return firstProblem([&] { return askWhileUnloaded(plugin); });
}

CheckResult requestAfterUnload(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    // The return value is dropped, because the check is about the request that follows.
    plugin.unload();
    return firstProblem([&] { return askWhileUnloaded(plugin); },
                        [&] {
                            plugin.checkNothingLeft("unload");
                            return std::string();
                        });
}

// Load, requests and unload, again and again: what the plug-in still holds
// after unload may stay (until process detach), but may not grow each time.
CheckResult repeatedCycles(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int CYCLES = 6;
    std::vector<std::size_t> held;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        // A failure anywhere in a cycle returns at once, without an unload to match the load.
        if (auto problem = expectResult(plugin.load(std::string(DIRECTORY)), "load");
            !problem.empty()) {
            return fail("cycle " + std::to_string(cycle) + ": " + problem);
        }
        // The three fixed IDs, each with two methods over six cycles, make 36 requests; every ID
        // from the input adds 12.
        std::vector<std::string> ids = {"version", "OnSecondChange", "OnChatterwickCheck"};
        ids.insert(ids.end(), input.ids.begin(), input.ids.end());
        for (const std::string& id : ids) {
            for (const char* method : {"GET", "NOTIFY"}) {
                if (const std::string problem = askWellFormed(
                        plugin, requestOf(method, "UTF-8", id, {"0", "x"}), Expect::anyStatus);
                    !problem.empty()) {
                    return fail("cycle " + std::to_string(cycle) + ", " + method + " " + id + ": " +
                                problem);
                }
            }
        }
        if (auto problem = expectResult(plugin.unload(), "unload"); !problem.empty()) {
            return fail("cycle " + std::to_string(cycle) + ": " + problem);
        }
        // Measured after unload, so held[0] belongs to cycle 1 and held[5] to cycle 6.
        held.push_back(plugin.bytesHeld());
    }
    bool grows = true;
    // Starting at 2 compares cycle 3 with cycle 2 first, which leaves out growth from one-time
    // setup in the early cycles. Sizes of 100, 160, 170, 180, 190, 200 count as growing; 100, 160,
    // 170, 170, 180, 190 do not, as one level step is enough to clear it.
    for (int cycle = 2; cycle < CYCLES; ++cycle) {
        grows = grows && held[cycle] > held[cycle - 1];
    }
    // Without watching, the sizes carry no verdict and the check goes on to pass.
    if (plugin.watching() && grows) {
        return fail("the plug-in holds more after every load and unload (" +
                    std::to_string(held[1]) + " bytes after cycle 2, " +
                    std::to_string(held[CYCLES - 1]) + " after cycle " + std::to_string(CYCLES) +
                    "): blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    plugin.checkNothingLeft("unload");
    return pass();
}

CheckResult processDetach(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::string(DIRECTORY));
    if (std::string problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
        !problem.empty()) {
        return fail(problem);
    }
    // This check makes no unload call of its own before the detach, so memory is looked at only
    // once the detach is done.
    plugin.detach();
    plugin.checkNothingLeft("process detach");
    return pass();
}

}  // namespace chatterwick::tool::checks
