#pragma once
// What a plug-in built on the framework declares of itself: its version text,
// its handlers and its two hooks, in one definition that the framework's
// exports, DllMain and process-detach path read.

#include <span>
#include <string_view>

#include "plugin_context.h"
#include "request.h"
#include "response.h"

namespace chatterwick {

// One entry of a plug-in's handler table: a function, or any callable of the
// handler's signature, lambdas that capture included.
struct HandlerRegistration {
    std::u16string_view requestId;
    Handler handler;
};

struct PluginDefinition {
    // The text answered to the request "version".
    std::u16string_view versionText;
    // Registered in the PluginContext's pluginHandlers, in this order, when
    // the plug-in starts; each replaces what the table held under its ID.
    std::span<const HandlerRegistration> handlers;
    // Runs in load once the new PluginContext is currentContext(), with the
    // framework's handlers registered and pluginDirectory set, before the
    // version text and the handlers above are set; load returns its result.
    // None: true.
    bool (*onLoad)() = nullptr;
    // Runs before the PluginContext is destroyed (by unload, by a second
    // load, at process detach) while it is still currentContext() and whole;
    // unload returns its result. None: true.
    bool (*onUnload)() = nullptr;
};

// The plug-in's definition. Every plug-in library defines it exactly once:
//     const chatterwick::PluginDefinition chatterwick::PLUGIN{...};
// Objects of the plug-in that its unload hook still uses must exist by the end
// of its first load hook, so that they outlive the process-detach path.
extern const PluginDefinition PLUGIN;

}  // namespace chatterwick
