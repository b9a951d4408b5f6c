#include "protocol/request_pipeline.h"

#include <cstdint>
#include <string>

#include "protocol/charset.h"
#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/request_parser.h"
#include "protocol/response.h"
#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"

namespace chatterwick {
namespace {

constexpr std::int32_t STATUS_BAD_REQUEST = 400;
constexpr std::int32_t STATUS_INTERNAL_ERROR = 500;
constexpr std::int32_t STATUS_UNAVAILABLE = 503;  // no plug-in loaded

constexpr std::u16string_view VERSION_ID = u"version";

bool isAdmittedMethod(std::u16string_view method) {
    return method == u"GET" || method == u"NOTIFY";
}

void runHandler(const HandlerTable& table, PluginContext& context, Request& request,
                Response& response) {
    if (table.empty()) {
        return;  // no hash to compute
    }
    const auto entry = table.find(request.id);
    if (entry == table.end() || entry->second.empty()) {
        return;
    }
    // A copy, so that a handler may re-register its own ID while it runs.
    const Handler handler = entry->second;
    handler(context, request, response);
}

// The framework's handlers first, so the plug-in's see what they recorded.
void dispatch(PluginContext& context, Request& request, Response& response) {
    runHandler(context.frameworkHandlers, context, request, response);
    runHandler(context.pluginHandlers, context, request, response);
}

std::u16string answer(PluginContext& context, CharsetIndex charset, std::string_view requestBytes) {
    Request request;
    request.charset = charset;
    const bool parsed = parseRequest(decodeText(requestBytes, decodeCodePage(charset)), request);

    Response response;
    response.charset = request.charset;
    if (!parsed) {
        response.status = STATUS_INTERNAL_ERROR;
    } else if (!isAdmittedMethod(request.method)) {
        response.status = STATUS_BAD_REQUEST;
    } else {
        dispatch(context, request, response);
    }

    if (request.id == VERSION_ID) {
        return writeVersionResponse(response, context.versionText);
    }
    return writeResponse(response);
}

// The full form with nothing but a status, for the answers the pipeline gives
// of its own accord.
std::string statusOnlyAnswer(CharsetIndex charset, std::int32_t status) {
    Response response;
    response.charset = charset;
    response.status = status;
    return encodeText(writeResponse(response), encodeCodePage(charset));
}

}  // namespace

std::string processRequest(std::string_view requestBytes) {
    PluginContext* const context = currentContext().get();
    CharsetIndex charset = SHIFT_JIS;
    try {
        charset = detectCharset(requestBytes);
        if (context == nullptr) {
            return statusOnlyAnswer(charset, STATUS_UNAVAILABLE);
        }
        return encodeText(answer(*context, charset, requestBytes), encodeCodePage(charset));
    } catch (const RequestRejected&) {
        return statusOnlyAnswer(charset, STATUS_BAD_REQUEST);
    } catch (...) {
        // Exhausted storage, or any failure inside a handler.
        return statusOnlyAnswer(charset, STATUS_INTERNAL_ERROR);
    }
}

}  // namespace chatterwick
