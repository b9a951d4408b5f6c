#pragma once
// Events queued for the host, handed back one per OnSecondChange.

#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick {

// Queues an event at the back: the front stays the oldest.
void queuePendingEvent(PluginContext& context, PendingEvent event);

void deliverPendingEvent(PluginContext& context, Request& request, Response& response);

}  // namespace chatterwick
