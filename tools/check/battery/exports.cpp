// The three exports and their blocks, each on its own.

#include "tools/check/battery/checks.h"

#include "tools/check/battery/steps.h"

namespace chatterwick::tool::checks {

// Opening the library found the three exports; the host loads a library it
// opens, and unloads it before the release.
CheckResult exportsExist(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin, "load with its folder");
    return unloadEnds(plugin);
}

CheckResult loadWithDirectory(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin, "load with its folder");
    return unloadEnds(plugin);
}

CheckResult loadWithNullBlock(PluginUnderCheck& plugin, const CheckInput&) {
    noteResult(plugin, plugin.load(std::nullopt), "load with a null block");
    return unloadEnds(plugin);
}

CheckResult requestBlocks(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    return unloadEnds(plugin);
}

CheckResult unloadResult(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    return unloadEnds(plugin);
}

}  // namespace chatterwick::tool::checks
