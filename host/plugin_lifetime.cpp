#include "host/plugin_lifetime.h"

#include <string>
#include <utility>

#include "host/host_blocks.h"
#include "host/process_detach.h"
#include "platform/win32_api.h"
#include "protocol/plugin_definition.h"
#include "protocol/text_conversion.h"
#include "state/ghost_registry.h"
#include "state/inventory_lists.h"
#include "state/pending_events.h"

namespace chatterwick {
namespace {

void registerFrameworkHandlers(HandlerTable& table) {
    table[u"installedplugin"] = recordInstalledPlugins;
    table[u"ghostpathlist"] = recordGhostPaths;
    table[u"balloonpathlist"] = recordBalloonPaths;
    table[u"headlinepathlist"] = recordHeadlinePaths;
    table[u"pluginpathlist"] = recordPluginPaths;
    table[u"OnGhostInfoUpdate"] = recordGhostInfoUpdate;
    table[u"OnGhostBoot"] = recordGhostBoot;
    table[u"OnGhostExit"] = recordGhostExit;
    table[u"OnSecondChange"] = deliverPendingEvent;
}

// Runs the plug-in's unload hook on the current PluginContext, then destroys
// it, whatever the hook did. False when the hook failed or said so.
bool endCurrentPlugin() noexcept {
    bool result = false;
    try {
        result = PLUGIN.onUnload == nullptr || PLUGIN.onUnload();
    } catch (...) {
        // The switched-off status could not be published; the plug-in ends all the same.
    }
    currentContext().reset();
    return result;
}

}  // namespace

std::unique_ptr<PluginContext> createPluginContext() {
    // The C runtime's locale is the host's, shared by every module of its
    // process, and is left as the host set it: the one runtime function the
    // library calls, wcstol, reads numbers alike under every locale.
    auto context = std::make_unique<PluginContext>();
    registerFrameworkHandlers(context->frameworkHandlers);
    return context;
}

bool startPlugin(const PluginDefinition& plugin) {
    PluginContext* const context = currentContext().get();
    if (context == nullptr) {
        return false;
    }
    const bool started = plugin.onLoad == nullptr || plugin.onLoad();
    context->versionText = plugin.versionText;
    for (const auto& [requestId, handler] : plugin.handlers) {
        context->pluginHandlers[std::u16string(requestId)] = handler;
    }
    return started;
}

bool loadPlugin(HGLOBAL directoryBlock, std::int32_t byteCount) noexcept {
    if (currentContext()) {
        endCurrentPlugin();
    }
    try {
        currentContext() = createPluginContext();
        if (directoryBlock != nullptr) {
            const std::string directoryBytes =
                takeHostBytes(std::exchange(directoryBlock, nullptr), byteCount);
            currentContext()->pluginDirectory = decodeText(directoryBytes, CP_OEMCP);
        }
        const bool started = startPlugin(PLUGIN);
        armProcessDetach();
        return started;
    } catch (...) {
        // A plug-in that could not be set up completely does not run at all;
        // a block not yet taken is freed all the same.
        if (directoryBlock != nullptr) {
            GlobalFree(directoryBlock);
        }
        currentContext().reset();
        return false;
    }
}

bool unloadPlugin() {
    if (!currentContext()) {
        return true;
    }
    return endCurrentPlugin();
}

void detachProcess() {
    if (currentContext()) {
        endCurrentPlugin();
    }
}

}  // namespace chatterwick
