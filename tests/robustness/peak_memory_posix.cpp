// The peak resident memory on Linux: getrusage's ru_maxrss, in kilobytes.

#include <sys/resource.h>

#include "peak_memory.h"

namespace chatterwick::robustness {

std::uint64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace chatterwick::robustness
