#include "protocol/request_pipeline.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "protocol/charset.h"
#include "protocol/failure_report.h"
#include "protocol/plugin_context.h"
#include "protocol/request.h"
#include "protocol/request_parser.h"
#include "protocol/response.h"
#include "protocol/response_writer.h"
#include "protocol/scratch_room.h"
#include "protocol/status.h"
#include "protocol/text_conversion.h"

namespace chatterwick {
namespace {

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

// Parses the request from its decoded text, which the request holds copies
// of, so that the text itself needs no room beyond the parse. The bytes go
// once decoded.
bool parseDecoded(std::string requestBytes, Request& request) {
    const unsigned codePage = decodeCodePage(request.charset);
    const int length = decodedLength(requestBytes, codePage);
    ScratchRoom<char16_t, USUAL_REQUEST_BYTES> text(static_cast<std::size_t>(length));
    const int written = length > 0 ? decodeInto(requestBytes, codePage, text.data(), length) : 0;
    std::string().swap(requestBytes);
    return parseRequest(std::u16string_view(text.data(), static_cast<std::size_t>(written)),
                        request);
}

std::string answer(PluginContext& context, CharsetIndex charset, std::string requestBytes) {
    Request request;
    request.charset = charset;
    const bool parsed = parseDecoded(std::move(requestBytes), request);

    Response response;
    response.charset = request.charset;
    if (!parsed) {
        response.status = STATUS_INTERNAL_SERVER_ERROR;
    } else if (!isAdmittedMethod(request.method)) {
        response.status = STATUS_BAD_REQUEST;
    } else {
        dispatch(context, request, response);
    }

    TextRoom room;
    const std::pmr::u16string text =
        request.id == VERSION_ID ? writeVersionResponse(response, context.versionText, room.memory)
                                 : writeResponse(response, room.memory);
    return encodeText(text, encodeCodePage(charset));
}

// The full form with nothing but a status, for the answers the pipeline gives
// of its own accord.
std::string statusOnlyAnswer(CharsetIndex charset, std::int32_t status) {
    Response response;
    response.charset = charset;
    response.status = status;
    TextRoom room;
    return encodeText(writeResponse(response, room.memory), encodeCodePage(charset));
}

// Shows the failure being answered to the debug output and to the plug-in's
// observer, if it set one; the answer stays the same whatever they do.
void tellFailureObserver(PluginContext* context, std::int32_t status) noexcept {
    tellDebugOutput(status, std::current_exception());
    if (context == nullptr || context->failureObserver.empty()) {
        return;
    }
    try {
        context->failureObserver(std::current_exception(), status);
    } catch (...) {
        // The observer's own failure reaches no one.
    }
}

}  // namespace

std::string processRequest(std::string requestBytes) {
    PluginContext* const context = currentContext().get();
    CharsetIndex charset = SHIFT_JIS;
    std::int32_t status = STATUS_SERVICE_UNAVAILABLE;
    try {
        charset = detectCharset(requestBytes);
        if (context != nullptr) {
            return answer(*context, charset, std::move(requestBytes));
        }
    } catch (const RequestRejected&) {
        status = STATUS_BAD_REQUEST;
        tellFailureObserver(context, status);
    } catch (...) {
        // Exhausted storage, or any failure inside a handler.
        status = STATUS_INTERNAL_SERVER_ERROR;
        tellFailureObserver(context, status);
    }
    // Built once the request's own storage is released. Storage that ran out
    // only for a moment may fail this answer's one allocation: it is then
    // tried once more.
    try {
        return statusOnlyAnswer(charset, status);
    } catch (const std::bad_alloc&) {
        return statusOnlyAnswer(charset, status);
    }
}

}  // namespace chatterwick
