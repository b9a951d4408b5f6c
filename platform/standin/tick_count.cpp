// kernel32's tick count: the system's monotonic clock in milliseconds (on
// Linux, as on Windows, counted from the system's start), plus the time that
// tests or the stand-in's slow windows said had passed (advanceTickCount).

#include <atomic>
#include <chrono>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

std::atomic<ULONGLONG> advancedMs{0};

}  // namespace

namespace chatterwick::platform {

void advanceTickCount(DWORD milliseconds) {
    advancedMs += milliseconds;
}

}  // namespace chatterwick::platform

extern "C" {

ULONGLONG WINAPI GetTickCount64() {
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<ULONGLONG>(sinceStart.count()) + advancedMs.load();
}

}  // extern "C"
