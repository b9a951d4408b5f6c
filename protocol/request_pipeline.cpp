#include "protocol/request_pipeline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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

// A request ID hashed once for both handler tables, to the hash that the
// tables give a std::u16string of the same units.
struct HandlerKey {
    explicit HandlerKey(std::u16string_view requestId)
        : id(requestId), hash(std::hash<std::u16string_view>{}(requestId)) {}

    std::u16string_view id;
    std::size_t hash;

    std::size_t operator()(std::u16string_view) const { return hash; }
};

// What the table runs for the ID; empty when nothing. A copy, so that a
// handler may re-register its own ID while it runs.
Handler handlerFor(const HandlerTable& table, const HandlerKey& key) {
    if (table.empty()) {
        return {};
    }
    const auto entry = table.find(key.id, key, std::equal_to<>());
    return entry == table.end() ? Handler() : entry->second;
}

// Room for the parts of a usual request, in place; beyond it, the heap's.
struct PartsRoom {
    alignas(std::max_align_t) std::byte bytes[512];
    std::pmr::monotonic_buffer_resource memory{bytes, sizeof bytes};
};

// Encodes the answer's text straight into the exchange's room.
void writeAnswer(std::u16string_view text, CharsetIndex charset, RequestExchange& exchange) {
    const unsigned codePage = encodeCodePage(charset);
    if (keepsPlainText(codePage) && text.size() <= INT_MAX && isPlainText(text)) {
        char* const room = exchange.answerRoom(text.size());
        if (room != nullptr) {
            narrowPlainText(text, room);
            exchange.answerWritten(text.size());
        }
        return;
    }
    const int length = encodedLength(text, codePage);
    char* const room = exchange.answerRoom(static_cast<std::size_t>(length));
    if (room == nullptr) {
        return;
    }
    const int written = length > 0 ? encodeInto(text, codePage, room, length) : 0;
    exchange.answerWritten(static_cast<std::size_t>(written));
}

using RequestTextRoom = ScratchRoom<char16_t, USUAL_REQUEST_BYTES>;

// Decodes the request's bytes into the room and gives how many units it wrote,
// 0 when nothing converts. Plain text is widened unit by unit. A usual
// request's other text is converted in one call into the room in place, which
// holds it (these code pages decode no more units than bytes; were it short,
// the call would fail and the text be measured after all). A longer one is
// measured, then converted into room of its length. A text longer than the
// platform's count converts to nothing either way.
int decodeRequest(std::string_view bytes, unsigned codePage, RequestTextRoom& room) {
    if (keepsPlainText(codePage)) {
        if (bytes.size() <= USUAL_REQUEST_BYTES) {
            char16_t* const units = room.data();
            if (widenIfPlain(bytes, units)) {
                return static_cast<int>(bytes.size());
            }
            const int written =
                decodeInto(bytes, codePage, units, static_cast<int>(USUAL_REQUEST_BYTES));
            if (written > 0) {
                return written;
            }
        } else if (bytes.size() <= INT_MAX && isPlainText(bytes)) {
            widenIfPlain(bytes, room.resize(bytes.size()));
            return static_cast<int>(bytes.size());
        }
    }
    const int length = decodedLength(bytes, codePage);
    if (length == 0) {
        return 0;
    }
    return decodeInto(bytes, codePage, room.resize(static_cast<std::size_t>(length)), length);
}

// Decodes the request, reads its parts where they lie in the decoded text and
// copies them into a Request only when a handler takes its ID: the framework's
// handler first, so that the plug-in's sees what it recorded. The bytes go once
// decoded, and the decoded text once copied.
void answer(PluginContext& context, CharsetIndex charset, RequestExchange& exchange) {
    const std::string_view bytes = exchange.requestBytes();
    RequestTextRoom text;
    const int decoded = decodeRequest(bytes, decodeCodePage(charset), text);
    exchange.releaseRequestBytes();

    Response response;
    response.charset = charset;
    Request request;
    request.charset = charset;
    bool isVersion = false;
    std::optional<HandlerKey> key;
    Handler first;
    Handler second;
    {
        PartsRoom room;
        RequestText parts(room.memory);
        if (!readRequestText(std::u16string_view(text.data(), static_cast<std::size_t>(decoded)),
                             parts)) {
            response.status = STATUS_INTERNAL_SERVER_ERROR;
        } else {
            isVersion = parts.id == VERSION_ID;
            if (!isAdmittedMethod(parts.method)) {
                response.status = STATUS_BAD_REQUEST;
            } else if (!context.frameworkHandlers.empty() || !context.pluginHandlers.empty()) {
                key.emplace(parts.id);
                first = handlerFor(context.frameworkHandlers, *key);
                if (first.empty()) {
                    second = handlerFor(context.pluginHandlers, *key);
                }
                if (!first.empty() || !second.empty()) {
                    fillRequest(parts, request);
                }
            }
        }
    }
    // The key's ID lies in the text while the text is in place.
    const bool keyKept = !text.onHeap();
    text.release();

    if (!first.empty()) {
        first(context, request, response);
        second = handlerFor(context.pluginHandlers,
                            keyKept && request.id == key->id ? *key : HandlerKey(request.id));
    }
    if (!second.empty()) {
        second(context, request, response);
    }
    if (!first.empty() || !second.empty()) {
        isVersion = request.id == VERSION_ID;  // as the handlers left it
    }

    TextRoom answerRoom;
    const std::pmr::u16string answerText =
        isVersion ? writeVersionResponse(response, context.versionText, answerRoom.memory)
                  : writeResponse(response, answerRoom.memory);
    writeAnswer(answerText, charset, exchange);
}

// The full form with nothing but a status, for the answers the pipeline gives
// of its own accord.
void writeStatusOnly(CharsetIndex charset, std::int32_t status, RequestExchange& exchange) {
    Response response;
    response.charset = charset;
    response.status = status;
    TextRoom room;
    writeAnswer(writeResponse(response, room.memory), charset, exchange);
}

// The bytes handed over, let go once decoded; the answer kept as a string.
class OwnedBytesExchange final : public RequestExchange {
  public:
    explicit OwnedBytesExchange(std::string bytes) : request_(std::move(bytes)) {}

    std::string_view requestBytes() const override { return request_; }
    void releaseRequestBytes() noexcept override { std::string().swap(request_); }
    char* answerRoom(std::size_t size) override {
        answer_.resize(size);
        return answer_.data();
    }
    void answerWritten(std::size_t size) noexcept override { answer_.resize(size); }

    std::string takeAnswer() { return std::move(answer_); }

  private:
    std::string request_;
    std::string answer_;
};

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

void processRequest(RequestExchange& exchange) {
    PluginContext* const context = currentContext().get();
    CharsetIndex charset = SHIFT_JIS;
    std::int32_t status = STATUS_SERVICE_UNAVAILABLE;
    try {
        charset = detectCharset(exchange.requestBytes());
        if (context != nullptr) {
            answer(*context, charset, exchange);
            return;
        }
    } catch (const RequestRejected&) {
        status = STATUS_BAD_REQUEST;
        tellFailureObserver(context, status);
    } catch (...) {
        // Exhausted storage, or any failure inside a handler.
        status = STATUS_INTERNAL_SERVER_ERROR;
        tellFailureObserver(context, status);
    }
    exchange.releaseRequestBytes();
    // Built once the request's own storage is released. Storage that ran out
    // only for a moment may fail this answer's one allocation: it is then
    // tried once more.
    try {
        writeStatusOnly(charset, status, exchange);
    } catch (const std::bad_alloc&) {
        writeStatusOnly(charset, status, exchange);
    }
}

std::string processRequest(std::string requestBytes) {
    OwnedBytesExchange exchange(std::move(requestBytes));
    processRequest(exchange);
    return exchange.takeAnswer();
}

}  // namespace chatterwick
