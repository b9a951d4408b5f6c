#pragma once
// Runs one framework handler on a context, as the pipeline would after it has
// admitted the request.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/handler.h"
#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/response.h"

namespace chatterwick::testing {

inline Response callHandler(const Handler& handler, PluginContext& context,
                            std::vector<std::u16string> references) {
    Request request;
    request.method = u"NOTIFY";
    request.references = std::move(references);
    Response response;
    handler(context, request, response);
    return response;
}

// The handlers of the host-state subsystem choose a status and nothing else.
inline void expectOnlyStatus(const Response& response, int status) {
    EXPECT_EQ(response.status, status);
    EXPECT_TRUE(response.target.empty());
    EXPECT_TRUE(response.event.empty());
    EXPECT_EQ(response.eventOption, 0);
    EXPECT_TRUE(response.script.empty());
    EXPECT_EQ(response.scriptOption, 0);
    EXPECT_TRUE(response.references.empty());
}

}  // namespace chatterwick::testing
