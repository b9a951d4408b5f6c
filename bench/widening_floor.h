#pragma once
// The floor of any table-driven decoder: one UTF-16 unit written per byte
// read, with no table at all.

#include <cstddef>

namespace chatterwick::bench {

// Widens each byte to one unit; `units` holds at least `count` units.
// Returns the units written.
std::size_t widenBytes(const char* bytes, std::size_t count, char16_t* units);

}  // namespace chatterwick::bench
