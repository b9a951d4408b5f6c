#include "tools/common/visible_text.h"

#include <optional>

#include "tools/common/json_text.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

std::string escapedUnit(char16_t unit) {
    const std::string bytes{static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    return unit < 0x80 ? "\\x" + hexOf(bytes.substr(1)) : "\\u" + hexOf(bytes);
}

bool isControl(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

// The length of the UTF-8 sequence its lead byte begins; 1 for a byte that
// cannot lead one.
std::size_t sequenceLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
}

}  // namespace

std::string visibleText(std::u16string_view text, Backslash backslash) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool pair =
            high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (unit == u'\\' && backslash == Backslash::Doubled) {
            out += "\\\\";
        } else if (isControl(unit) || (unit >= 0xD800 && unit <= 0xDFFF && !pair)) {
            out += escapedUnit(unit);
        } else {
            // A pair must be encoded in one call, since either half alone would become U+FFFD.
            out += encodeUtf8(text.substr(i, pair ? 2 : 1));
            i += pair ? 1 : 0;
        }
    }
    return out;
}

std::string visibleBytes(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[i]));
        const std::optional<std::u16string> decoded =
            i + length <= bytes.size() ? decodeUtf8(bytes.substr(i, length)) : std::nullopt;
        if (decoded) {
            out += visibleText(*decoded);
            i += length;
        } else {
            out += "\\x" + hexOf(bytes.substr(i, 1));
            // Only one byte is given up, so the next may start a sequence: E2 41 shows as \xe2A.
            ++i;
        }
    }
    return out;
}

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

}  // namespace chatterwick::tool
