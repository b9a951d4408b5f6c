// The stand-in's code pages on arbitrary bytes and UTF-16 units: with flags 0
// a conversion of a non-empty input never fails (Windows substitutes rather
// than refuses), the measuring call and the converting call agree, a buffer
// one short is refused without being overrun, the output stays within a
// small multiple of the input, and text made of characters that the code page
// represents comes back unchanged from encoding and decoding.
//
// Input: one byte choosing the code page, one choosing bytes or units, then
// the bytes (or the units, two bytes each, little-endian).

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_api.h"

namespace {

constexpr UINT ISO_2022_JP = 50220;
constexpr std::array<UINT, 6> CODE_PAGES = {932, 50220, 20932, 65001, CP_ACP, CP_OEMCP};

// ESC $ B before and ESC ( B after a run of two-byte characters, for each
// unit in the worst case; UTF-8 needs at most three bytes a unit.
constexpr std::size_t MAX_BYTES_PER_UNIT = 8;

[[noreturn]] void fail(const char* problem, UINT codePage) {
    std::fprintf(stderr, "finding in code page %u: %s\n", codePage, problem);
    std::abort();
}

void require(bool holds, const char* problem, UINT codePage) {
    if (!holds) {
        fail(problem, codePage);
    }
}

// The decoded text, or nothing when the code page gives no unit. Each output
// is written into a buffer of exactly the measured size, so that the sanitizer
// sees any write beyond it.
std::optional<std::u16string> tryDecode(UINT codePage, std::string_view bytes) {
    const int length = static_cast<int>(bytes.size());
    const int measured = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (measured <= 0) {
        return std::nullopt;
    }
    require(static_cast<std::size_t>(measured) <= bytes.size(), "more units than bytes", codePage);
    if (measured > 1) {
        std::vector<WCHAR> shortBuffer(static_cast<std::size_t>(measured) - 1);
        SetLastError(0);
        require(MultiByteToWideChar(codePage, 0, bytes.data(), length, shortBuffer.data(),
                                    measured - 1) == 0 &&
                    GetLastError() == ERROR_INSUFFICIENT_BUFFER,
                "a short buffer was not refused", codePage);
    }
    std::vector<WCHAR> units(static_cast<std::size_t>(measured));
    const int written =
        MultiByteToWideChar(codePage, 0, bytes.data(), length, units.data(), measured);
    require(written == measured, "the converting call disagrees with the measuring one", codePage);
    return std::u16string(units.begin(), units.end());
}

// Non-empty bytes always give units, but in ISO-2022-JP, where escape
// sequences and shifts alone stand for no character: there a character after
// them must still come out.
std::u16string decode(UINT codePage, std::string_view bytes) {
    auto text = tryDecode(codePage, bytes);
    if (!text && codePage == ISO_2022_JP) {
        require(tryDecode(codePage, std::string(bytes) + "A").has_value(),
                "a character after shifts and escapes did not decode", codePage);
        return {};
    }
    require(text.has_value(), "decoding failed", codePage);
    return *text;
}

std::string encode(UINT codePage, std::u16string_view text) {
    const auto* units = reinterpret_cast<const WCHAR*>(text.data());
    const int length = static_cast<int>(text.size());
    const int measured =
        WideCharToMultiByte(codePage, 0, units, length, nullptr, 0, nullptr, nullptr);
    require(measured > 0, "encoding failed", codePage);
    require(static_cast<std::size_t>(measured) <= MAX_BYTES_PER_UNIT * text.size(),
            "too many bytes for the units", codePage);
    if (measured > 1) {
        std::vector<char> shortBuffer(static_cast<std::size_t>(measured) - 1);
        SetLastError(0);
        require(WideCharToMultiByte(codePage, 0, units, length, shortBuffer.data(), measured - 1,
                                    nullptr, nullptr) == 0 &&
                    GetLastError() == ERROR_INSUFFICIENT_BUFFER,
                "a short buffer was not refused", codePage);
    }
    std::vector<char> bytes(static_cast<std::size_t>(measured));
    const int written =
        WideCharToMultiByte(codePage, 0, units, length, bytes.data(), measured, nullptr, nullptr);
    require(written == measured, "the converting call disagrees with the measuring one", codePage);
    return std::string(bytes.begin(), bytes.end());
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// ISO-2022-JP writes ESC, SO and SI through as they are, and reads them as
// escape sequences and shifts: in a text they need not stand for themselves.
bool isShiftControl(UINT codePage, std::u16string_view character) {
    return codePage == ISO_2022_JP &&
           (character == u"\x1b" || character == u"\x0e" || character == u"\x0f");
}

// The characters of the text (a surrogate pair is one) that the code page
// represents: each comes back unchanged from encoding and decoding alone.
std::u16string representable(UINT codePage, std::u16string_view text) {
    std::u16string kept;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) ? 2
                                                                                             : 1;
        const std::u16string_view character = text.substr(i, length);
        if (!isShiftControl(codePage, character) &&
            tryDecode(codePage, encode(codePage, character)) == character) {
            kept += character;
        }
        i += length;
    }
    return kept;
}

std::u16string unitsOf(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                       static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const UINT codePage = CODE_PAGES[data[0] % CODE_PAGES.size()];
    const bool fromBytes = data[1] % 2 == 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 2), size - 2);

    // Decoded text, or the input units: either way the characters the code
    // page represents must survive a round trip together, in any order.
    const std::u16string text = fromBytes ? decode(codePage, payload) : unitsOf(payload);
    if (text.empty()) {
        return 0;
    }
    const std::string encoded = encode(codePage, text);
    decode(codePage, encoded);
    const std::u16string kept = representable(codePage, text);
    if (!kept.empty()) {
        require(decode(codePage, encode(codePage, kept)) == kept,
                "representable text did not survive encoding and decoding", codePage);
    }
    return 0;
}
