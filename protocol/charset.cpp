#include "protocol/charset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "platform/win32_api.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The byte with 0x41 to 0x5A ("A" to "Z") lowered, any other as it is.
char lowerAscii(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether the text begins with the marker, the text's letters A to Z taken
// as small ones (every marker is in small letters).
bool beginsWithLowered(std::string_view text, std::string_view marker) {
    return text.size() >= marker.size() &&
           std::equal(marker.begin(), marker.end(), text.begin(),
                      [](char wanted, char byte) { return lowerAscii(byte) == wanted; });
}

// Every marker is this prefix followed by the charset's name.
constexpr std::string_view MARKER_PREFIX = "\ncharset: ";

// The index of the first marker of the table that begins at the line feed at
// `at`, or the table's size when none does.
std::size_t markerAt(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (!beginsWithLowered(rest, MARKER_PREFIX)) {
        return CHARSETS.size();
    }
    // Only the names are left to compare.
    const std::string_view value = rest.substr(MARKER_PREFIX.size());
    for (std::size_t index = 0; index < CHARSETS.size(); ++index) {
        if (beginsWithLowered(value, CHARSETS[index].marker.substr(MARKER_PREFIX.size()))) {
            return index;
        }
    }
    return CHARSETS.size();
}

// Where the first line feed at or after `from` is; npos if none. Kept fast:
// with SSE2, sixteen bytes at a time rather than a call to the runtime's memchr
// for each line, which the DLL bench shows on the short requests and the path
// lists (bench/run.sh).
std::size_t lineFeedAt(std::string_view text, std::size_t from) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i feeds = _mm_set1_epi8('\n');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        if (const auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
            mask != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    for (; at < text.size(); ++at) {
        if (text[at] == '\n') {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Every marker begins with a line feed, so it is enough to look at each line
// feed of the block, read in place. The first marker of the table that occurs
// anywhere decides, so the search ends early only at a Shift_JIS marker.
CharsetIndex detectCharset(std::string_view requestBytes) {
    const std::string_view text = requestBytes;
    std::size_t found = CHARSETS.size();
    for (std::size_t feed = lineFeedAt(text, 0); feed != std::string_view::npos && found != 0;
         feed = lineFeedAt(text, feed + 1)) {
        found = std::min(found, markerAt(text, feed));
    }
    return found < CHARSETS.size() ? static_cast<CharsetIndex>(found) : SHIFT_JIS;
}

unsigned decodeCodePage(CharsetIndex charset) {
    return isKnown(charset) ? CHARSETS[static_cast<std::size_t>(charset)].codePage : CP_ACP;
}

unsigned encodeCodePage(CharsetIndex charset) {
    return isKnown(charset) ? CHARSETS[static_cast<std::size_t>(charset)].codePage : CP_ACP;
}

}  // namespace chatterwick
