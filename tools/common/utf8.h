#pragma once
// UTF-8, the encoding of session files and of everything the tool prints.

#include <optional>
#include <string>
#include <string_view>

namespace chatterwick::tool {

// Strict decoding: nullopt for malformed, overlong or surrogate sequences.
std::optional<std::u16string> decodeUtf8(std::string_view bytes);

// A lone surrogate becomes U+FFFD, so that the output stays valid UTF-8.
std::string encodeUtf8(std::u16string_view text);

// Appends one code point (at most U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace chatterwick::tool
