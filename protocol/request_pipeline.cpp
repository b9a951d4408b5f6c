#include "protocol/request_pipeline.h"

#include <cstdint>
#include <exception>
#include <string>

#include "protocol/charset.h"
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
// of, so that the text itself needs no room beyond the parse; the bytes are
// read no more once decoded.
bool parseDecoded(std::string_view requestBytes, const BytesDecoded& bytesDecoded,
                  Request& request) {
    const unsigned codePage = decodeCodePage(request.charset);
    const int length = decodedLength(requestBytes, codePage);
    ScratchRoom<char16_t, USUAL_REQUEST_BYTES> text(static_cast<std::size_t>(length));
    const int written = length > 0 ? decodeInto(requestBytes, codePage, text.data(), length) : 0;
    if (bytesDecoded) {
        bytesDecoded();
    }
    return parseRequest(std::u16string_view(text.data(), static_cast<std::size_t>(written)),
                        request);
}

std::pmr::u16string answer(PluginContext& context, CharsetIndex charset,
                           std::string_view requestBytes, std::pmr::memory_resource& room,
                           const BytesDecoded& bytesDecoded) {
    Request request;
    request.charset = charset;
    const bool parsed = parseDecoded(requestBytes, bytesDecoded, request);

    Response response;
    response.charset = request.charset;
    if (!parsed) {
        response.status = STATUS_INTERNAL_SERVER_ERROR;
    } else if (!isAdmittedMethod(request.method)) {
        response.status = STATUS_BAD_REQUEST;
    } else {
        dispatch(context, request, response);
    }

    if (request.id == VERSION_ID) {
        return writeVersionResponse(response, context.versionText, room);
    }
    return writeResponse(response, room);
}

// The full form with nothing but a status, for the answers the pipeline gives
// of its own accord.
ResponseText statusOnlyAnswer(CharsetIndex charset, std::int32_t status,
                              std::pmr::memory_resource& room) {
    Response response;
    response.charset = charset;
    response.status = status;
    return {writeResponse(response, room), charset};
}

// Shows the failure being answered to the plug-in's observer, if it set one;
// the answer stays the same whatever the observer does.
void tellFailureObserver(PluginContext* context, std::int32_t status) noexcept {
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

ResponseText answerRequest(std::string_view requestBytes, std::pmr::memory_resource& room,
                           const BytesDecoded& bytesDecoded) {
    PluginContext* const context = currentContext().get();
    CharsetIndex charset = SHIFT_JIS;
    try {
        charset = detectCharset(requestBytes);
        if (context == nullptr) {
            return statusOnlyAnswer(charset, STATUS_SERVICE_UNAVAILABLE, room);
        }
        return {answer(*context, charset, requestBytes, room, bytesDecoded), charset};
    } catch (const RequestRejected&) {
        tellFailureObserver(context, STATUS_BAD_REQUEST);
        return statusOnlyAnswer(charset, STATUS_BAD_REQUEST, room);
    } catch (...) {
        // Exhausted storage, or any failure inside a handler.
        tellFailureObserver(context, STATUS_INTERNAL_SERVER_ERROR);
        return statusOnlyAnswer(charset, STATUS_INTERNAL_SERVER_ERROR, room);
    }
}

std::string processRequest(std::string_view requestBytes) {
    TextRoom room;
    const ResponseText response = answerRequest(requestBytes, room.memory);
    try {
        return encodeText(response.text, encodeCodePage(response.charset));
    } catch (...) {
        // No room for the encoded answer: as for any failure while answering.
        const ResponseText failed =
            statusOnlyAnswer(response.charset, STATUS_INTERNAL_SERVER_ERROR, room.memory);
        return encodeText(failed.text, encodeCodePage(failed.charset));
    }
}

}  // namespace chatterwick
