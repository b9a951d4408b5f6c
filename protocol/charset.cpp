#include "protocol/charset.h"

#include <array>
#include <string>

#include "platform/win32_api.h"

namespace chatterwick {
namespace {

struct CharsetCodes {
    std::string_view marker;  // sought in the lower-cased block
    unsigned codePage;        // decodes requests and encodes responses
};

// Indexed by CharsetIndex; the order is also the order of the search.
constexpr std::array<CharsetCodes, 4> CHARSETS = {{
    {"\ncharset: shift_jis", 932},
    {"\ncharset: iso-2022-jp", 50220},
    {"\ncharset: euc-jp", 20932},
    {"\ncharset: utf-8", 65001},
}};

bool isKnown(CharsetIndex charset) {
    return charset >= 0 && charset < static_cast<CharsetIndex>(CHARSETS.size());
}

std::string lowerAsciiCopy(std::string_view bytes) {
    std::string lowered(bytes);
    for (char& byte : lowered) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lowered;
}

}  // namespace

CharsetIndex detectCharset(std::string_view requestBytes) {
    const std::string lowered = lowerAsciiCopy(requestBytes);
    for (std::size_t index = 0; index < CHARSETS.size(); ++index) {
        if (lowered.find(CHARSETS[index].marker) != std::string::npos) {
            return static_cast<CharsetIndex>(index);
        }
    }
    return SHIFT_JIS;
}

unsigned decodeCodePage(CharsetIndex charset) {
    return isKnown(charset) ? CHARSETS[static_cast<std::size_t>(charset)].codePage : CP_ACP;
}

unsigned encodeCodePage(CharsetIndex charset) {
    return isKnown(charset) ? CHARSETS[static_cast<std::size_t>(charset)].codePage : CP_ACP;
}

}  // namespace chatterwick
