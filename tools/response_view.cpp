/*
 * Turns the bytes of a plug-in's answer into a view that can be shown. readResponse detects the
 * charset, decodes the bytes by it and splits the text; the first line is then read as the status
 * line and the lines up to the first empty one as headers. A status line that cannot be read
 * raises no error: status and reason stay as they were, and lines still holds the text.
 */
#include "tools/response_view.h"

#include <limits>

#include "protocol/text_conversion.h"

namespace chatterwick::tool {
namespace {

constexpr std::u16string_view STATUS_PREFIX = u"PLUGIN/2.0 ";

std::optional<std::int32_t> readStatusCode(std::u16string_view digits) {
    bool negative = false;
    if (digits.starts_with(u'-')) {
        negative = true;
        digits.remove_prefix(1);
    }
    // Ten digits are enough for any 32-bit value and cannot overflow the 64-bit sum; 9999999999
    // passes here and fails the range test below.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char16_t unit : digits) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (unit - u'0');
    }
    // Negated before the range test, because -2147483648 fits and 2147483648 does not.
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

void readStatusLine(std::u16string_view line, ResponseView& view) {
    if (!line.starts_with(STATUS_PREFIX)) {
        return;
    }
    line.remove_prefix(STATUS_PREFIX.size());
    const std::size_t space = line.find(u' ');
    // Without a second blank, substr takes the whole rest: "PLUGIN/2.0 204" gives status 204 and
    // an empty reason.
    const auto code = readStatusCode(line.substr(0, space));
    if (!code) {
        return;
    }
    view.status = code;
    view.reason = space == std::u16string_view::npos ? u"" : line.substr(space + 1);
}

// "Name: value", and "Value:text" of the version answer, which has no blank.
ResponseHeader readHeader(std::u16string_view line) {
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos) {
        return {std::u16string(line), std::nullopt};
    }
    std::u16string_view value = line.substr(colon + 1);
    if (value.starts_with(u' ')) {
        value.remove_prefix(1);
    }
    return {std::u16string(line.substr(0, colon)), std::u16string(value)};
}

}  // namespace

// CR, LF and the pair CR LF each end one line. "a\r\n\r\nb" gives "a", an empty line and "b",
// while a line end that closes the text adds no empty line after it.
std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        const bool pair = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
        start = end + (pair ? 2 : 1);
    }
    return lines;
}

ResponseView readResponse(std::string_view bytes) {
    ResponseView view;
    view.charset = detectCharset(bytes);
    view.lines = splitLines(decodeText(bytes, decodeCodePage(view.charset)));
    if (view.lines.empty()) {
        return view;
    }
    readStatusLine(view.lines.front(), view);
    for (std::size_t i = 1; i < view.lines.size() && !view.lines[i].empty(); ++i) {
        view.headers.push_back(readHeader(view.lines[i]));
    }
    return view;
}

}  // namespace chatterwick::tool
