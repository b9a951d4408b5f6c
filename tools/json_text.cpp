#include "tools/json_text.h"

#include "tools/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void appendUnitEscape(std::string& out, char16_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(HEX_DIGITS[(unit >> shift) & 0xF]);
    }
}

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string jsonString(std::u16string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            case u'"':
                out += "\\\"";
                // Here continue goes on with the for loop, skipping the code after the switch.
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        // Pairs are tested first, because isSurrogate below would match both halves and escape
        // them. A lone half is escaped rather than encoded, so its value survives.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            out += encodeUtf8(text.substr(i, 2));
            ++i;
        } else if (unit < 0x20 || unit == 0x7F || isSurrogate(unit)) {
            appendUnitEscape(out, unit);
        } else {
            out += encodeUtf8(text.substr(i, 1));
        }
    }
    out += '"';
    return out;
}

std::string hexOf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Unsigned, since a negative char would make a negative index.
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(HEX_DIGITS[value >> 4]);
        out.push_back(HEX_DIGITS[value & 0xF]);
    }
    return out;
}

}  // namespace chatterwick::tool
