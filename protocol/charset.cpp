#include "protocol/charset.h"

#include <algorithm>
#include <array>
#include <functional>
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

// Every byte is written, with no branch, so that the compiler lowers many
// bytes at a time.
std::string lowerAsciiCopy(std::string_view bytes) {
    std::string lowered(bytes);
    for (char& byte : lowered) {
        const auto value = static_cast<unsigned char>(byte);
        const bool upper = static_cast<unsigned char>(value - 'A') <= 'Z' - 'A';
        byte = static_cast<char>(upper ? value - 'A' + 'a' : value);
    }
    return lowered;
}

using MarkerSearcher = std::boyer_moore_horspool_searcher<std::string_view::const_iterator>;

// One searcher per marker, in the order of CHARSETS: each skips ahead by up
// to the length of its marker instead of stopping at every line feed.
const std::array<MarkerSearcher, 4>& markerSearchers() {
    static const std::array<MarkerSearcher, 4> searchers = [] {
        const auto searcherFor = [](std::size_t index) {
            const std::string_view marker = CHARSETS[index].marker;
            return MarkerSearcher(marker.begin(), marker.end());
        };
        return std::array<MarkerSearcher, 4>{searcherFor(0), searcherFor(1), searcherFor(2),
                                             searcherFor(3)};
    }();
    return searchers;
}

}  // namespace

CharsetIndex detectCharset(std::string_view requestBytes) {
    const std::string lowered = lowerAsciiCopy(requestBytes);
    const std::string_view text = lowered;
    for (std::size_t index = 0; index < CHARSETS.size(); ++index) {
        if (std::search(text.begin(), text.end(), markerSearchers()[index]) != text.end()) {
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
