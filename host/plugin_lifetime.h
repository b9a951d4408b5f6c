#pragma once
// The life of the single PluginContext, as the exported functions drive it.

#include <cstdint>
#include <memory>

#include "platform/win32_api.h"
#include "protocol/plugin_context.h"

namespace chatterwick {

// A new PluginContext: empty fields, the locale set, the nine framework handlers.
std::unique_ptr<PluginContext> createPluginContext();

// Ends the current plug-in, if any, then starts a new one with the directory
// that the host's block holds (in the OEM code page; none when the block is
// null). The block is freed whatever happens. False, with no plug-in left
// running, when the new one could not be set up completely.
bool loadPlugin(HGLOBAL directoryBlock, std::int32_t byteCount) noexcept;

// Ends the current plug-in; true when there is none.
bool unloadPlugin();

// What process detach does: ends the current plug-in, if any.
void detachProcess();

}  // namespace chatterwick
