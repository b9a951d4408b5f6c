// kernel32's per-thread last error code.

#include "platform/win32_api.h"

namespace {
thread_local DWORD lastError = 0;
}  // namespace

extern "C" DWORD WINAPI GetLastError() {
    return lastError;
}

extern "C" void WINAPI SetLastError(DWORD error) {
    lastError = error;
}
