#pragma once
// The small pieces of JSON the tool writes.

#include <string>
#include <string_view>

namespace chatterwick::tool {

// A JSON string literal, quotes included: UTF-8, with control characters and
// lone surrogates written as \u escapes.
std::string jsonString(std::u16string_view text);

// Lower-case hex digits, two per byte.
std::string hexOf(std::string_view bytes);

}  // namespace chatterwick::tool
