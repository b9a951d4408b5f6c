#pragma once
// The framework's record of what the host has installed: installedplugin
// and the four path lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick {

// Cuts the text at every LIST_SEPARATOR: k separators give k + 1 pieces. With
// maxPieces, only the first that many pieces are cut out (the last of them
// ends at its separator, not at the end of the text); the rest is not looked at.
std::vector<std::u16string> splitAtSeparator(std::u16string_view text,
                                             std::size_t maxPieces = SIZE_MAX);

void recordInstalledPlugins(PluginContext& context, Request& request, Response& response);
void recordGhostPaths(PluginContext& context, Request& request, Response& response);
void recordBalloonPaths(PluginContext& context, Request& request, Response& response);
void recordHeadlinePaths(PluginContext& context, Request& request, Response& response);
void recordPluginPaths(PluginContext& context, Request& request, Response& response);

}  // namespace chatterwick
