// The crash guard on Windows: the process's last exception filter writes a
// line prepared beforehand and ends the process, so that no error dialog and
// no debugger (Wine's included) starts; it allocates nothing.

#include <algorithm>
#include <cstring>

#include "platform/win32_api.h"
#include "tools/common/process_ending.h"
#include "tools/common/tool_io.h"
#include "tools/simulator/crash_guard.h"

namespace chatterwick::tool {
namespace {

char step[512] = "the session";
std::size_t stepLength = std::strlen(step);

void writeAll(const char* text, std::size_t length) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    while (length > 0 && WriteFile(error, text, static_cast<DWORD>(length), &written, nullptr) &&
           written > 0) {
        text += written;
        length -= written;
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    constexpr const char CRASHED[] = ": the plug-in crashed (";
    constexpr const char ENDS[] = "); the session ends here\n";
    char cause[64];
    describeExitCode(exception->ExceptionRecord->ExceptionCode, cause, sizeof cause);
    writeAll(step, stepLength);
    writeAll(CRASHED, sizeof CRASHED - 1);
    writeAll(cause, std::strlen(cause));
    writeAll(ENDS, sizeof ENDS - 1);
    TerminateProcess(GetCurrentProcess(), EXIT_FAILED);
    return EXCEPTION_EXECUTE_HANDLER;
}

LPTOP_LEVEL_EXCEPTION_FILTER replaced = nullptr;
UINT replacedMode = 0;

}  // namespace

CrashGuard::CrashGuard() {
    replacedMode =
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Room for the filter when the stack itself overflowed.
    ULONG reserve = 32 * 1024;
    SetThreadStackGuarantee(&reserve);
    replaced = SetUnhandledExceptionFilter(&onCrash);
}

CrashGuard::~CrashGuard() {
    SetUnhandledExceptionFilter(replaced);
    SetErrorMode(replacedMode);
}

void playingStep(const std::string& where) {
    stepLength = std::min(where.size(), sizeof step);
    std::memcpy(step, where.data(), stepLength);
}

}  // namespace chatterwick::tool
