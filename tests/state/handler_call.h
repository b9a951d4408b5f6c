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
#include "support/response_checks.h"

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

}  // namespace chatterwick::testing
