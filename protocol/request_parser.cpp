#include "protocol/request_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/text_scan.h"

namespace chatterwick {
namespace {

constexpr std::u16string_view PROTOCOL_MARK = u" PLUGIN/2.0";
constexpr std::u16string_view KEY_VALUE_SEPARATOR = u": ";
constexpr std::u16string_view REFERENCE_KEY = u"Reference";
constexpr std::u16string_view ID_KEY = u"ID";
constexpr std::u16string_view SENDER_KEY = u"Sender";

bool isLineBreak(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// Whether one of the four units in the word is below 0x0E, as CR and LF are:
// most words of a line hold none and are passed over whole.
bool mayHoldLineBreak(std::uint64_t fourUnits) {
    constexpr std::uint64_t EACH_UNIT = 0x0001000100010001u;
    constexpr std::uint64_t TOP_BITS = 0x8000800080008000u;
    return ((fourUnits - EACH_UNIT * 0x0E) & ~fourUnits & TOP_BITS) != 0;
}

// Where the first CR or LF at or after `from` is; the text's size if none.
std::size_t lineBreakAt(std::u16string_view text, std::size_t from) {
    std::size_t at = from;
    while (at + 4 <= text.size()) {
        std::uint64_t fourUnits;
        std::memcpy(&fourUnits, text.data() + at, sizeof fourUnits);
        if (!mayHoldLineBreak(fourUnits)) {
            at += 4;
            continue;
        }
        for (const std::size_t wordEnd = at + 4; at < wordEnd; ++at) {
            if (isLineBreak(text[at])) {
                return at;
            }
        }
    }
    while (at < text.size() && !isLineBreak(text[at])) {
        ++at;
    }
    return at;
}

// Room for the references of most host events, taken at the first one, so
// that a typical request allocates its reference list once.
constexpr std::size_t USUAL_REFERENCE_COUNT = 8;

// What the header lines have given so far.
struct Headers {
    std::u16string id;
    std::u16string sender;
    std::vector<std::u16string> references;
};

// A key must be longer than "Reference" to carry a number. The number counts
// when positive, or when it is 0 written with the digit 0 right after the name
// (so "Reference-0" and "Referencex" do not address entry 0).
void storeReference(std::u16string_view key, std::u16string_view value, Headers& headers) {
    const std::u16string_view numberText = key.substr(REFERENCE_KEY.size());
    const std::int32_t number = readSigned32LikeWcstol(numberText);
    const bool counts = number > 0 || (number == 0 && numberText.front() == u'0');
    if (!counts || number > MAX_REFERENCE_NUMBER) {
        return;
    }
    const auto index = static_cast<std::size_t>(number);
    if (headers.references.size() <= index) {
        if (headers.references.empty()) {
            headers.references.reserve(std::max(index + 1, USUAL_REFERENCE_COUNT));
        }
        headers.references.resize(index + 1);
    }
    headers.references[index].assign(value);
}

void readHeaderLine(std::u16string_view line, Headers& headers) {
    const std::size_t separator = line.find(KEY_VALUE_SEPARATOR);
    if (separator == std::u16string_view::npos) {
        return;
    }
    const std::u16string_view key = line.substr(0, separator);
    const std::u16string_view value = line.substr(separator + KEY_VALUE_SEPARATOR.size());
    if (key.size() > REFERENCE_KEY.size() && startsWithIgnoringAsciiCase(key, REFERENCE_KEY)) {
        storeReference(key, value, headers);
    } else if (startsWithIgnoringAsciiCase(key, ID_KEY)) {
        headers.id.assign(value);
    } else if (startsWithIgnoringAsciiCase(key, SENDER_KEY)) {
        headers.sender.assign(value);
    }
}

}  // namespace

Line nextLine(std::u16string_view text, LinePosition start) {
    if (!start || *start >= text.size()) {
        return {{}, std::nullopt};
    }
    const std::size_t begin = *start;
    const std::size_t end = lineBreakAt(text, begin);
    const std::u16string_view line = text.substr(begin, end - begin);
    if (end == text.size() || end + 1 >= text.size()) {
        return {line, std::nullopt};
    }
    if (text[end] == u'\r' && text[end + 1] == u'\n') {
        const std::size_t after = end + 2;
        return {line, after < text.size() ? LinePosition{after} : std::nullopt};
    }
    return {line, end + 1};
}

bool parseRequest(std::u16string_view text, Request& request) {
    const Line requestLine = nextLine(text, 0);
    const std::size_t protocolAt = requestLine.text.find(PROTOCOL_MARK);
    if (protocolAt == std::u16string_view::npos) {
        return false;
    }
    std::u16string method(requestLine.text.substr(0, protocolAt));
    Headers headers;
    for (LinePosition position = requestLine.next; position;) {
        const Line line = nextLine(text, position);
        readHeaderLine(line.text, headers);
        position = line.next;
    }
    request.method = std::move(method);
    request.id = std::move(headers.id);
    request.sender = std::move(headers.sender);
    request.references = std::move(headers.references);
    return true;
}

}  // namespace chatterwick
