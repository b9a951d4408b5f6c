#pragma once
// UTF-8 and UTF-16: for a plug-in's own texts written in UTF-8, for text from
// outside the protocol (files, other libraries), and for printing a request's
// text. The protocol's own charsets go through the platform's code pages
// instead (text_conversion.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace chatterwick {

// Strict decoding: none for a malformed, cut, overlong or surrogate sequence.
std::optional<std::u16string> decodeUtf8(std::string_view bytes);

// Lenient decoding, for text from outside: each malformed piece (the longest
// start of a sequence that could still have been valid, or else one byte)
// becomes U+FFFD and the rest is decoded.
std::u16string utf16FromUtf8(std::string_view bytes);
std::u16string utf16FromUtf8(std::u8string_view bytes);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so that the result stays
// valid UTF-8.
std::string encodeUtf8(std::u16string_view text);

// Appends one code point (at most U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

inline namespace literals {

// "みどり"_utf16: a UTF-8 literal as UTF-16 text, decoded as utf16FromUtf8 does.
inline std::u16string operator""_utf16(const char* text, std::size_t length) {
    return utf16FromUtf8(std::string_view(text, length));
}
inline std::u16string operator""_utf16(const char8_t* text, std::size_t length) {
    return utf16FromUtf8(std::u8string_view(text, length));
}

}  // namespace literals

}  // namespace chatterwick
