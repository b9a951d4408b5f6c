#pragma once
// The small pieces of JSON the tool writes, on nlohmann-json.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace chatterwick::tool {

// Objects keep their fields in the order they were set, as the schema lists them.
using Json = nlohmann::ordered_json;

// A text as a JSON string value: UTF-8, a lone surrogate as U+FFFD.
Json jsonText(std::u16string_view text);

// A JSON string literal, quotes included, with control characters escaped.
std::string jsonString(std::u16string_view text);

// Lower-case hex digits, two per byte.
std::string hexOf(std::string_view bytes);

// One object, compact, on a line of its own.
std::string jsonLine(const Json& object);

}  // namespace chatterwick::tool
