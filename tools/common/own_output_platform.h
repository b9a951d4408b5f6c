#pragma once
// What the program's own output needs of each platform: a duplicate of a
// standard stream's descriptor, and writing all of a piece to it.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace chatterwick::tool {

enum class StandardStream { output, error };

using OwnDescriptor = std::intptr_t;  // a descriptor, or a HANDLE on Windows

std::optional<OwnDescriptor> duplicateStandard(StandardStream which);
bool writeAll(OwnDescriptor descriptor, const char* bytes, std::size_t count);

}  // namespace chatterwick::tool
