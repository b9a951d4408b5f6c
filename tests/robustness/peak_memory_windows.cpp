// The peak working set on Windows. PSAPI_VERSION 2 makes GetProcessMemoryInfo
// kernel32's K32GetProcessMemoryInfo, so no psapi.dll is needed.

#define PSAPI_VERSION 2
#include "platform/win32_api.h"

#include <psapi.h>

#include "peak_memory.h"

namespace chatterwick::robustness {

std::uint64_t peakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return counters.PeakWorkingSetSize;
}

}  // namespace chatterwick::robustness
