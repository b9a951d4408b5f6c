#pragma once
// The process's peak resident memory so far, its high-water mark: what
// getrusage reports as ru_maxrss on Linux, the peak working set on Windows
// (under Wine, the Linux process's high-water mark too).

#include <cstdint>

namespace chatterwick::robustness {

std::uint64_t peakResidentBytes();

}  // namespace chatterwick::robustness
