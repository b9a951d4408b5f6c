#pragma once
// The life of the single PluginContext, as the exported functions drive it.

#include <cstdint>
#include <memory>

#include "platform/win32_api.h"
#include "protocol/plugin_context.h"
#include "protocol/plugin_definition.h"

namespace chatterwick {

// A new PluginContext: empty fields and the nine framework handlers.
std::unique_ptr<PluginContext> createPluginContext();

// What starting a plug-in does to the current PluginContext: its load hook,
// then its version text and its handler registrations. The hook's result;
// false, changing nothing, when there is no PluginContext.
bool startPlugin(const PluginDefinition& plugin);

// Ends the current plug-in, if any, then starts PLUGIN anew with the directory
// that the host's block holds (in the OEM code page; none when the block is
// null). The block is freed whatever happens. False, with no plug-in left
// running, when the new one could not be set up completely.
bool loadPlugin(HGLOBAL directoryBlock, std::int32_t byteCount) noexcept;

// Ends the current plug-in; true when there is none.
bool unloadPlugin();

// What process detach does: ends the current plug-in, if any.
void detachProcess();

}  // namespace chatterwick
