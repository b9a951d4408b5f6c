// The three exports and their blocks, each on its own.

#include "tools/check/checks.h"

#include "tools/check/check_steps.h"

namespace chatterwick::tool::checks {

// Tries load, request and unload in the shortest sequences and fails on the first wrong return
// value or malformed answer. The checks that call the plug-in finish through unloadEnds once their
// earlier steps have passed.
CheckResult exportsExist(PluginUnderCheck& /*plugin*/, const CheckInput&) {
    return pass();  // opening the library found the three exports
}

CheckResult loadWithDirectory(PluginUnderCheck& plugin, const CheckInput&) {
    if (auto problem = expectResult(plugin.load(std::string(DIRECTORY)), "load with a directory");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult loadWithNullBlock(PluginUnderCheck& plugin, const CheckInput&) {
    if (auto problem = expectResult(plugin.load(std::nullopt), "load with a null block");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult requestBlocks(PluginUnderCheck& plugin, const CheckInput&) {
    // The result of load is dropped, because this check judges the answer; loadWithDirectory
    // judges the return value.
    plugin.load(std::string(DIRECTORY));
    if (auto problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult unloadResult(PluginUnderCheck& plugin, const CheckInput&) {
    // A failed load does not stop the check, so the verdict rests on unload alone.
    plugin.load(std::nullopt);
    return unloadEnds(plugin);
}

}  // namespace chatterwick::tool::checks
