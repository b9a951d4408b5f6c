#pragma once
// The plug-in proper: its load and unload hooks and its request handlers.

#include <string_view>

#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick {

inline constexpr std::u16string_view VERSION_TEXT = u"Chatterwick/1.0";

// Both work on currentContext() and return true. PLUGIN (chatterwick_plugin.cpp)
// gives them, the version text and the handlers to the framework.
bool onPluginLoad();
bool onPluginUnload();

void handleGhostChange(PluginContext& context, Request& request, Response& response);
void handleSetOriginalText(PluginContext& context, Request& request, Response& response);
// Sends the current status to the messenger windows that appeared since it
// was published, or missed it (catchUpStatus).
void handleSecondChange(PluginContext& context, Request& request, Response& response);

}  // namespace chatterwick
