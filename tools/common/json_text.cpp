// JSON values and lines of the tool's output.

#include "tools/common/json_text.h"

#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

// encodeUtf8 has already put U+FFFD in place of lone surrogates, so the dump() in jsonString,
// which by default throws on invalid UTF-8, meets none.
Json jsonText(std::u16string_view text) {
    return Json(encodeUtf8(text));
}

std::string jsonString(std::u16string_view text) {
    return jsonText(text).dump();
}

std::string hexOf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Without the cast a byte such as 0xe9 could be negative and index before HEX_DIGITS.
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(HEX_DIGITS[value >> 4]);
        out.push_back(HEX_DIGITS[value & 0xF]);
    }
    return out;
}

// The replace handler turns invalid UTF-8 into U+FFFD where dump() would otherwise throw.
std::string jsonLine(const Json& object) {
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace chatterwick::tool
