#pragma once
// The hostile requests, each at a size of the caller's choosing: the tests
// run them at their full size, the measuring tool at several sizes to show
// that time and memory grow linearly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/plugin_context.h"

namespace chatterwick::robustness {

struct HostileCase {
    std::string name;
    std::size_t size;  // the full size: bytes, lines, references or units
    std::function<std::string(std::size_t size)> makeRequest;
    std::int32_t status;  // of the answer
    std::function<bool(const PluginContext&, std::size_t size)> stateHolds;
    std::function<std::vector<std::string>()> setup = [] { return std::vector<std::string>{}; };
    unsigned codePage = 0;  // one the case needs of the platform; 0 for none

    std::string request() const { return makeRequest(size); }
};

std::vector<HostileCase> hostileCases();

// The most that one hostile request may take at its peak, beside what the
// process held before it: this many bytes per request byte, plus a constant
// that does not grow with the request (the allocation count of the test and
// the resident memory of the probe each name theirs).
inline constexpr std::int64_t PEAK_PER_REQUEST_BYTE = 6;

// Test output names the case, not its bytes.
inline void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

inline constexpr std::size_t MANY_GHOSTS = 10'000;

// Boots of ghosts g0, g1, ..., and their exits in the same order. Each ghost
// is small (a short key that is also its name, no Reference0 values): every
// publication copies the whole list, and the cost measured is the number.
std::vector<std::string> manyGhostBoots(std::size_t count);
std::vector<std::string> manyGhostExits(std::size_t count);

}  // namespace chatterwick::robustness
