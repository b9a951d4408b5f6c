/*
 * Tests that deliverPendingEvent answers one queued event per call, oldest first, and 204 once the
 * queue is empty. Events go in through queuePendingEvent and live in the context, the only state
 * that lasts from one call to the next. Most checks start from a response that is already filled
 * in, so both overwritten and untouched fields show.
 */
#include "state/pending_events.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handler_call.h"

namespace chatterwick {
namespace {

using testing::expectOnlyStatus;
using Texts = std::vector<std::u16string>;

// A response that already carries something of every kind, to show what the
// handler writes and what it leaves.
Response busyResponse() {
    Response response;
    response.target = u"target";
    // Differs from the 3 in scriptOption, so a mix-up of the two options would show.
    response.eventOption = 1;
    response.script = u"script";
    response.scriptOption = 3;
    response.references = {u"earlier"};
    return response;
}

// The request carries a reference of its own, which must not turn up in the answer.
Response deliver(PluginContext& context) {
    Request request;
    request.method = u"NOTIFY";
    request.references = {u"ignored"};
    Response response = busyResponse();
    deliverPendingEvent(context, request, response);
    return response;
}

void expectDelivered(const Response& response, const PendingEvent& event) {
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.event, event.eventName);
    // Exact equality also proves that the preset "earlier" was replaced, not added to.
    EXPECT_EQ(response.references, event.references);
    EXPECT_EQ(response.target, u"target");
    EXPECT_EQ(response.eventOption, 1);
    EXPECT_EQ(response.script, u"script");
    EXPECT_EQ(response.scriptOption, 3);
}

TEST(DeliverPendingEvent, AnEmptyQueueAnswers204AndChangesNothingElse) {
    PluginContext context;
    Request request;
    Response response;
    deliverPendingEvent(context, request, response);
    expectOnlyStatus(response, 204);

    // The blank response above cannot show whether the handler clears fields; this filled one can,
    // since its "earlier" reference must survive a 204.
    const Response busy = deliver(context);
    EXPECT_EQ(busy.status, 204);
    EXPECT_TRUE(busy.event.empty());
    EXPECT_EQ(busy.references, Texts{u"earlier"});
}

TEST(DeliverPendingEvent, HandsOutQueuedEventsOldestFirstThenAnswers204) {
    PluginContext context;
    // The empty middle reference must arrive in its place, not be skipped.
    const PendingEvent a{u"OnA", {u"a0", u"", u"a2"}};
    const PendingEvent b{u"OnB", {u"b0"}};
    queuePendingEvent(context, a);
    queuePendingEvent(context, b);

    expectDelivered(deliver(context), a);
    expectDelivered(deliver(context), b);
    EXPECT_EQ(deliver(context).status, 204);
    EXPECT_TRUE(context.pendingEvents.empty());
}

TEST(DeliverPendingEvent, UnusualEntriesAreStillDeliveredAndRemoved) {
    // An empty name or an empty reference list must not be taken for an empty queue: each entry
    // still answers 200 and leaves the queue.
    const PendingEvent cases[] = {{u"OnNoReferences", {}}, {u"", {u"r0"}}, {u"", {}}};
    for (const PendingEvent& event : cases) {
        SCOPED_TRACE(std::string(event.eventName.begin(), event.eventName.end()));
        PluginContext context;
        queuePendingEvent(context, event);
        expectDelivered(deliver(context), event);
        EXPECT_TRUE(context.pendingEvents.empty());
    }
}

}  // namespace
}  // namespace chatterwick
