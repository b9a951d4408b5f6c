#pragma once
// Byte text to UTF-16 and back through the platform's code page conversions.

#include <string>
#include <string_view>

namespace chatterwick {

// Decodes the bytes, zero bytes included, with the code page; the empty text
// when the platform converts nothing.
std::u16string decodeText(std::string_view bytes, unsigned codePage);

// Encodes the UTF-16 text with the code page; the empty byte string when the
// platform converts nothing.
std::string encodeText(std::u16string_view text, unsigned codePage);

}  // namespace chatterwick
