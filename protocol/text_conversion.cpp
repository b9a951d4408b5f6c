#include "protocol/text_conversion.h"

#include <cstddef>
#include <limits>
#include <type_traits>

#include "platform/win32_api.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chatterwick {
namespace {

// Win32 counts in int; a longer text cannot be converted in one call.
template <typename Text>
bool fitsWin32Length(const Text& text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

bool isPlainUnit(unsigned unit) {
    return (unit >= 0x20 && unit <= 0x7E) || unit == '\r' || unit == '\n';
}

#if defined(__SSE2__)
// Kept fast: with SSE2, 16 bytes or 8 units at a time, which the DLL bench
// shows on the short requests (bench/run.sh). Each gives the mask of the plain
// ones among them, all bits of a plain byte or unit set. A byte or unit from
// 0x80 or 0x8000 on is negative as the comparisons read it, and so not plain.
template <typename Unit>
__m128i plainOnes(__m128i sixteenBytes) {
    if constexpr (sizeof(Unit) == 1) {
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(sixteenBytes, _mm_set1_epi8(0x1F)),
                                                _mm_cmplt_epi8(sixteenBytes, _mm_set1_epi8(0x7F)));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(sixteenBytes, _mm_set1_epi8('\r')),
                                            _mm_cmpeq_epi8(sixteenBytes, _mm_set1_epi8('\n')));
        return _mm_or_si128(printable, breaks);
    } else {
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi16(sixteenBytes, _mm_set1_epi16(0x1F)),
                          _mm_cmplt_epi16(sixteenBytes, _mm_set1_epi16(0x7F)));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(sixteenBytes, _mm_set1_epi16('\r')),
                                            _mm_cmpeq_epi16(sixteenBytes, _mm_set1_epi16('\n')));
        return _mm_or_si128(printable, breaks);
    }
}

constexpr int ALL_PLAIN = 0xFFFF;

__m128i load(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}
#endif

template <typename Unit>
bool allPlain(std::basic_string_view<Unit> text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t PER_LOAD = 16 / sizeof(Unit);
    for (; at + PER_LOAD <= text.size(); at += PER_LOAD) {
        if (_mm_movemask_epi8(plainOnes<Unit>(load(text.data() + at))) != ALL_PLAIN) {
            return false;
        }
    }
#endif
    for (; at < text.size(); ++at) {
        if (!isPlainUnit(static_cast<std::make_unsigned_t<Unit>>(text[at]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool keepsPlainText(unsigned codePage) {
    switch (codePage) {
        case 932:    // Shift_JIS
        case 20932:  // EUC-JP
        case CP_UTF8:
            return true;
        // ISO-2022-JP keeps plain text too, in its ASCII mode; but a platform
        // may lack the code page (Wine 8), and its requests then stay
        // unconverted, as the platform leaves them.
        default:
            return false;
    }
}

bool isPlainText(std::string_view bytes) {
    return allPlain(bytes);
}

bool isPlainText(std::u16string_view text) {
    return allPlain(text);
}

bool widenIfPlain(std::string_view bytes, char16_t* room) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= bytes.size(); at += 16) {
        const __m128i sixteen = load(bytes.data() + at);
        if (_mm_movemask_epi8(plainOnes<char>(sixteen)) != ALL_PLAIN) {
            return false;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(room + at), _mm_unpacklo_epi8(sixteen, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(room + at + 8),
                         _mm_unpackhi_epi8(sixteen, zero));
    }
#endif
    for (; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (!isPlainUnit(byte)) {
            return false;
        }
        room[at] = byte;
    }
    return true;
}

void narrowPlainText(std::u16string_view text, char* room) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // Plain units are below 0x80: packing them keeps each as it is.
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i packed = _mm_packus_epi16(load(text.data() + at), load(text.data() + at + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(room + at), packed);
    }
#endif
    for (; at < text.size(); ++at) {
        room[at] = static_cast<char>(text[at]);
    }
}

// encodeText's two calls, as decodeText's.
int encodedLength(std::u16string_view text, unsigned codePage) {
    // The platform treats an input length of 0 as an error, so empty text is answered without a
    // call.
    if (text.empty() || !fitsWin32Length(text)) {
        return 0;
    }
    const int needed =
        WideCharToMultiByte(codePage, 0, platform::wideUnits(text.data()),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    return needed > 0 ? needed : 0;
}

int encodeInto(std::u16string_view text, unsigned codePage, char* room, int roomBytes) {
    const int written =
        WideCharToMultiByte(codePage, 0, platform::wideUnits(text.data()),
                            static_cast<int>(text.size()), room, roomBytes, nullptr, nullptr);
    return written > 0 ? written : 0;
}

int decodedLength(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || !fitsWin32Length(bytes)) {
        return 0;
    }
    const int needed =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    return needed > 0 ? needed : 0;
}

// Makes no length check of its own: the cast to int holds only for bytes for which decodedLength
// gave a nonzero result.
int decodeInto(std::string_view bytes, unsigned codePage, char16_t* room, int roomUnits) {
    const int written =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                            platform::wideUnits(room), roomUnits);
    return written > 0 ? written : 0;
}

std::u16string decodeText(std::string_view bytes, unsigned codePage) {
    const int needed = decodedLength(bytes, codePage);
    if (needed == 0) {
        return {};
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    // If the second call fails, this cuts the text to nothing instead of leaving a run of zero
    // units.
    text.resize(static_cast<std::size_t>(decodeInto(bytes, codePage, text.data(), needed)));
    return text;
}

std::string encodeText(std::u16string_view text, unsigned codePage) {
    const int needed = encodedLength(text, codePage);
    if (needed == 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    bytes.resize(static_cast<std::size_t>(encodeInto(text, codePage, bytes.data(), needed)));
    return bytes;
}

}  // namespace chatterwick
