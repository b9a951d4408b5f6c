// The pieces of a PLUGIN/2.0 answer: the status line and CR LF lines.

#include "hostkit/answer_form.h"

#include <array>
#include <limits>

namespace chatterwick::hostkit {
namespace {

// Reads pieces of answer text strictly, giving nullopt for malformed input. readStatusLine strips
// the fixed prefix, has readStatusCode turn the text up to the first blank into a number, and
// keeps the rest as the reason. crlfLines works on its own and cuts a text into lines at its CR LF
// pairs.
constexpr std::u16string_view STATUS_PREFIX = u"PLUGIN/2.0 ";

// An optional "-" and up to ten digits that fit 32 bits.
std::optional<std::int32_t> readStatusCode(std::u16string_view digits) {
    const bool negative = digits.starts_with(u'-');
    if (negative) {
        digits.remove_prefix(1);
    }
    // Ten digits reach at most 9999999999, so the sum below cannot overflow 64 bits. The range
    // check after the loop then refuses 2147483648 but lets -2147483648 through.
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
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<StatusLine> readStatusLine(std::u16string_view line) {
    if (!line.starts_with(STATUS_PREFIX)) {
        return std::nullopt;
    }
    line.remove_prefix(STATUS_PREFIX.size());
    const std::size_t space = line.find(u' ');
    const std::u16string_view digits = line.substr(0, space);
    const auto code = readStatusCode(digits);
    if (!code) {
        return std::nullopt;
    }
    StatusLine status;
    status.code = *code;
    status.reason = space == std::u16string_view::npos ? u"" : line.substr(space + 1);
    const std::u16string_view magnitude = digits.substr(digits.starts_with(u'-') ? 1 : 0);
    // A leading zero is accepted but noted: 0200 reads as 200 with canonical false. magnitude[0]
    // exists because readStatusCode has already refused empty digits.
    status.canonical =
        space != std::u16string_view::npos && (magnitude.size() == 1 || magnitude[0] != u'0');
    return status;
}

// The lines are views into the caller's text, which must outlive them. An empty text gives an
// empty list, not nullopt.
std::optional<std::vector<std::u16string_view>> crlfLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            return std::nullopt;  // an LF without its CR
        }
        if (text[i] == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n') {
                return std::nullopt;
            }
            lines.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (start != text.size()) {
        return std::nullopt;  // a last line without its CR LF
    }
    return lines;
}

}  // namespace chatterwick::hostkit
