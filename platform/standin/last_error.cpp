// kernel32's last-error code: one per thread, as on Windows.

#include "platform/win32_api.h"

namespace {

thread_local DWORD lastError = 0;

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD error) {
    lastError = error;
}

}  // extern "C"
