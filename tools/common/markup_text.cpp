/*
 * Escapes a text in one pass over its bytes, so an ampersand that already begins an entity is
 * escaped again: call it once per text. UTF-8 passes through whole, as its multi-byte sequences
 * hold no ASCII byte.
 */
#include "tools/common/markup_text.h"

namespace chatterwick::tool {

std::string markupEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";  // HTML 4 has no &apos;
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace chatterwick::tool
