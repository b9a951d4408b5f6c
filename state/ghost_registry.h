#pragma once
// The framework's record of the running ghosts: OnGhostBoot,
// OnGhostInfoUpdate and OnGhostExit keep PluginContext::ghosts.

#include <string>
#include <vector>

#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick {

// Sets every field of the entry from References 0 to 4. Throws
// RequestRejected, before it changes anything, when a piece of Reference0 is
// not an unsigned 32-bit number.
void fillGhostEntry(const std::vector<std::u16string>& references, GhostEntry& entry);

void recordGhostBoot(PluginContext& context, Request& request, Response& response);
void recordGhostInfoUpdate(PluginContext& context, Request& request, Response& response);
void recordGhostExit(PluginContext& context, Request& request, Response& response);

}  // namespace chatterwick
