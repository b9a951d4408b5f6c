#pragma once
// The life of the single PluginContext, as the exported functions drive it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/plugin_context.h"

namespace chatterwick {

// A new PluginContext: empty fields, the locale set, the nine framework handlers.
std::unique_ptr<PluginContext> createPluginContext();

// Ends the current plug-in, if any, then starts a new one with the directory
// bytes (in the OEM code page; none when the host passed no block).
bool loadPlugin(std::optional<std::string_view> directoryBytes);

// Ends the current plug-in; true when there is none.
bool unloadPlugin();

// What process detach does: ends the current plug-in, if any.
void detachProcess();

}  // namespace chatterwick
