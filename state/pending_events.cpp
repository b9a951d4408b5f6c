/*
 * Moves events through the queue in the plug-in object: additions go through queueEvent, and a
 * delivery takes at most one from the front into the response.
 */
#include "state/pending_events.h"

#include <utility>

#include "protocol/plugin_helpers.h"

namespace chatterwick {

void queuePendingEvent(PluginContext& context, PendingEvent event) {
    queueEvent(context, std::move(event));
}

// Hands the oldest event to the host, one per request.
void deliverPendingEvent(PluginContext& context, Request& /*request*/, Response& response) {
    auto& queue = context.pendingEvents;
    if (queue.empty()) {
        response.status = STATUS_NO_CONTENT;
        return;
    }
    // Moved out before pop, which destroys the element that front refers to.
    PendingEvent oldest = std::move(queue.front());
    queue.pop();
    response.event = std::move(oldest.eventName);
    response.references = std::move(oldest.references);
    response.status = STATUS_OK;
}

}  // namespace chatterwick
