#include "protocol/request_parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime_api.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chatterwick {
namespace {

constexpr std::u16string_view PROTOCOL_MARK = u" PLUGIN/2.0";
constexpr std::u16string_view KEY_VALUE_SEPARATOR = u": ";
// The header names the parser knows, in small letters: they match in either case.
// Charset is read from the bytes (detectCharset); its line is only passed over.
constexpr std::u16string_view REFERENCE_KEY = u"reference";
constexpr std::u16string_view ID_KEY = u"id";
constexpr std::u16string_view SENDER_KEY = u"sender";
constexpr std::u16string_view CHARSET_KEY = u"charset";

bool isLineBreak(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// Where the first CR or LF at or after `from` is; the text's size if none.
// Kept fast: with SSE2, eight units at a time, which the DLL bench shows on
// the long ghostpathlist (bench/run.sh).
std::size_t lineBreakAt(std::u16string_view text, std::size_t from) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i carriageReturns = _mm_set1_epi16(u'\r');
    const __m128i lineFeeds = _mm_set1_epi16(u'\n');
    for (; at + 8 <= text.size(); at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(units, carriageReturns),
                                            _mm_cmpeq_epi16(units, lineFeeds));
        // Two bits of the mask per unit.
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(breaks)); mask != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
        }
    }
#endif
    while (at < text.size() && !isLineBreak(text[at])) {
        ++at;
    }
    return at;
}

// Where the first ": " of the line at or after `from` begins; npos if none.
std::size_t keyValueSeparatorAt(std::u16string_view line, std::size_t from) {
    for (std::size_t at = from; at + 1 < line.size(); ++at) {
        if (line[at] == u':' && line[at + 1] == u' ') {
            return at;
        }
    }
    return std::u16string_view::npos;
}

// Whether the line begins with the lower-case letters, each in either case.
// Setting bit 0x20 turns a capital A to Z into its small letter and leaves a
// small one as it is; no other unit becomes a small letter by it.
bool beginsWithLetters(std::u16string_view line, std::u16string_view lowerLetters) {
    if (line.size() < lowerLetters.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerLetters.size(); ++i) {
        if ((line[i] | 0x20) != lowerLetters[i]) {
            return false;
        }
    }
    return true;
}

// Room for the references of most host events, taken at the first one, so
// that a typical request allocates its reference list once.
constexpr std::size_t USUAL_REFERENCE_COUNT = 8;

// The number after the name, read as the platform's wcstol reads it, so that
// the host's keys address the references it means in whatever digits and white
// space the platform accepts ("Reference" and a full-width 1 is reference 1).
// The key lies in its line right before ": ", and a colon continues no number,
// so the reading ends inside the line. A key of ASCII digits alone, as hosts
// write them, is read here, to the same value (beyond the 32-bit range, its
// bound) without the call.
LONG referenceNumber(std::u16string_view key) {
    const std::u16string_view digits = key.substr(REFERENCE_KEY.size());
    constexpr std::int64_t HIGHEST = 2147483647;
    std::int64_t number = 0;
    for (const char16_t unit : digits) {
        if (unit < u'0' || unit > u'9') {
            return platform::wcstol(platform::wideUnits(digits.data()), nullptr, 10);
        }
        number = std::min(number * 10 + (unit - u'0'), HIGHEST);
    }
    return static_cast<LONG>(number);
}

// A key must be longer than "Reference" to carry a number. The number counts
// when positive, or when it is 0 written with the digit 0 (U+0030) right after
// the name: "Reference-0", "Referencex" and "Reference 0" do not address entry
// 0, nor does a zero of another script (a full-width 0, U+FF10), which is a
// digit to wcstol but not the digit 0.
void storeReference(std::u16string_view key, std::u16string_view value, RequestText& headers) {
    const LONG number = referenceNumber(key);
    const bool counts = number > 0 || (number == 0 && key[REFERENCE_KEY.size()] == u'0');
    if (!counts || number > MAX_REFERENCE_NUMBER) {
        return;
    }
    const auto index = static_cast<std::size_t>(number);
    auto& references = headers.references;
    if (references.empty()) {
        references.reserve(std::max(index + 1, USUAL_REFERENCE_COUNT));
    }
    if (index == references.size()) {
        references.push_back(value);  // the usual case: references in order
        return;
    }
    if (index > references.size()) {
        references.resize(index + 1);
    }
    references[index] = value;
}

// Where the ": " ending a key that begins with the name lies, searched from
// the end of the name on; npos when the line does not begin with the name or
// has no ": " after it.
std::size_t separatorAfterName(std::u16string_view line, std::u16string_view lowerName) {
    return beginsWithLetters(line, lowerName) ? keyValueSeparatorAt(line, lowerName.size())
                                              : std::u16string_view::npos;
}

std::u16string_view valueAfter(std::u16string_view line, std::size_t separator) {
    return line.substr(separator + KEY_VALUE_SEPARATOR.size());
}

// The key is the line before its first ": ". None of the names holds a
// colon, so a key that begins with one of them is a line that does, and its
// ": " lies behind the name: each line is told apart by its first letter and
// searched for ": " from the end of the name on. Says whether the line was one
// of the request's own (ID, Sender, a reference, Charset).
bool readOwnHeaderLine(std::u16string_view line, RequestText& headers) {
    constexpr std::size_t NONE = std::u16string_view::npos;
    switch (line.front() | 0x20) {
        case u'r': {
            const std::size_t separator = separatorAfterName(line, REFERENCE_KEY);
            if (separator == NONE) {
                return false;
            }
            // A key must be longer than the name to carry a number.
            if (separator > REFERENCE_KEY.size()) {
                storeReference(line.substr(0, separator), valueAfter(line, separator), headers);
            }
            return true;
        }
        case u'i':
            if (const std::size_t separator = separatorAfterName(line, ID_KEY); separator != NONE) {
                headers.id = valueAfter(line, separator);
                return true;
            }
            return false;
        case u's':
            if (const std::size_t separator = separatorAfterName(line, SENDER_KEY);
                separator != NONE) {
                headers.sender = valueAfter(line, separator);
                return true;
            }
            return false;
        case u'c':
            // Read from the bytes before decoding (detectCharset).
            return separatorAfterName(line, CHARSET_KEY) != NONE;
        default:
            return false;
    }
}

// Any other line with a key is kept for the handlers, up to the bound; a line
// without ": " or with an empty key is none.
void keepExtraHeaderLine(std::u16string_view line, RequestText& headers) {
    if (headers.extraHeaders.size() >= MAX_EXTRA_REQUEST_HEADERS) {
        return;
    }
    const std::size_t separator = keyValueSeparatorAt(line, 0);
    if (separator == std::u16string_view::npos || separator == 0) {
        return;
    }
    headers.extraHeaders.emplace_back(line.substr(0, separator), valueAfter(line, separator));
}

void readHeaderLine(std::u16string_view line, RequestText& headers) {
    if (!line.empty() && !readOwnHeaderLine(line, headers)) {
        keepExtraHeaderLine(line, headers);
    }
}

// Where no further line begins.
constexpr std::size_t NO_LINE = std::u16string_view::npos;

struct Line {
    std::u16string_view text;  // without its terminator
    std::size_t next;          // where the next line begins; NO_LINE if none
};

// Cuts the line that starts at `begin` out of the text. A line ends with
// CR LF, CR or LF; a terminator at the very end yields no further empty line.
Line nextLine(std::u16string_view text, std::size_t begin) {
    const std::size_t end = lineBreakAt(text, begin);
    const std::u16string_view line = text.substr(begin, end - begin);
    std::size_t next = end + 1;
    if (next < text.size() && text[end] == u'\r' && text[next] == u'\n') {
        ++next;
    }
    return {line, next < text.size() ? next : NO_LINE};
}

}  // namespace

bool readRequestText(std::u16string_view text, RequestText& parts) {
    const Line requestLine = nextLine(text, 0);
    const std::size_t protocolAt = requestLine.text.find(PROTOCOL_MARK);
    if (protocolAt == std::u16string_view::npos) {
        return false;
    }
    parts.method = requestLine.text.substr(0, protocolAt);
    for (std::size_t position = requestLine.next; position != NO_LINE;) {
        const Line line = nextLine(text, position);
        readHeaderLine(line.text, parts);
        position = line.next;
    }
    return true;
}

void fillRequest(const RequestText& parts, Request& request) {
    std::u16string method(parts.method);
    std::u16string id(parts.id);
    std::u16string sender(parts.sender);
    std::vector<std::u16string> references(parts.references.begin(), parts.references.end());
    std::vector<HeaderLine> extraHeaders;
    extraHeaders.reserve(parts.extraHeaders.size());
    for (const auto& [name, value] : parts.extraHeaders) {
        extraHeaders.push_back({std::u16string(name), std::u16string(value)});
    }
    request.method = std::move(method);
    request.id = std::move(id);
    request.sender = std::move(sender);
    request.references = std::move(references);
    request.extraHeaders = std::move(extraHeaders);
}

bool parseRequest(std::u16string_view text, Request& request) {
    RequestText parts(*std::pmr::new_delete_resource());
    if (!readRequestText(text, parts)) {
        return false;
    }
    fillRequest(parts, request);
    return true;
}

}  // namespace chatterwick
