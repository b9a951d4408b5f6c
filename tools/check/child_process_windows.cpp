// Child processes on Windows: CreateProcessW of this program with a pipe for
// its standard output, waited for with a deadline and ended with
// TerminateProcess when it hangs. Under Wine the child's debug channels are
// off (WINEDEBUG=-all) and a crash ends it through its own exception filter,
// so that no debugger starts and nothing of Wine's reaches the report.

#include <cstdio>
#include <cstdlib>

#include "platform/win32_api.h"
#include "tools/check/child_process.h"

namespace chatterwick::tool {
namespace {

// Runs this same program again as a child, gathers what it prints and puts the way it ended into
// words. The parent builds a quoted UTF-16 command line, gives the child the write end of a pipe
// as standard output, and then drains the pipe and waits in short turns until the child ends or
// the deadline passes. The exit code links both sides: the exception filter ends a crashing
// process with the exception's code, and the parent turns that code back into text. Both ways a
// process ends itself here flush standard output first, since TerminateProcess drops what is still
// buffered.
std::wstring widened(const std::string& text) {
    // The length is passed explicitly, so no terminating zero is counted or written. An empty text
    // makes both calls return 0 and gives an empty string.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

// One argument as the runtime's command-line parser reads it back.
std::wstring quotedArgument(const std::string& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t unit : widened(argument)) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each is doubled and one more escapes
        // the quote, so \" becomes \\\". Before another character they stay as they are, as in
        // C:\x.
        quoted.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(unit);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring thisProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

void readAvailable(HANDLE pipe, std::string& output) {
    DWORD available = 0;
    // Peeking first keeps ReadFile from blocking on an empty pipe while the child still runs. A
    // broken pipe makes the peek fail, which also ends the loop.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return;
        }
        output.append(buffer, got);
    }
}

const char* exceptionName(DWORD code) {
    switch (code) {
        case 0xC0000005:
            return ", access violation";
        case 0xC00000FD:
            return ", stack overflow";
        case 0xC0000094:
            return ", integer division by zero";
        case 0xC000001D:
            return ", illegal instruction";
        case 0xC0000409:
            return ", stack buffer overrun";
        case 0x80000003:
            return ", breakpoint";
        default:
            return "";
    }
}

std::string endingOf(DWORD code) {
    if (code == 0) {
        return {};
    }
    char text[64];
    // Exception codes of error or warning severity have the top bit set. So 0xC0000005 gives
    // "exception 0xc0000005, access violation", and 3 gives "exit status 3".
    if (code >= 0x80000000u) {
        std::snprintf(text, sizeof text, "exception 0x%08lx%s", static_cast<unsigned long>(code),
                      exceptionName(code));
    } else {
        std::snprintf(text, sizeof text, "exit status %lu", static_cast<unsigned long>(code));
    }
    return text;
}

LONG WINAPI endOnException(EXCEPTION_POINTERS* exception) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ChildOutcome runThisProgram(const std::vector<std::string>& arguments, int timeoutMs) {
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        outcome.ending = "no pipe for the child";
        return outcome;
    }
    // The child must inherit only the write end, so the read end is made private to this process
    // again.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    std::wstring commandLine = L"\"" + thisProgram() + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L" " + quotedArgument(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nothing;
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
    // With no application name, the program is taken from the quoted start of the command line.
    // CreateProcessW may write into that buffer, hence data() of a non-const string.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        outcome.ending = "cannot start the child (error " + std::to_string(GetLastError()) + ")";
        return outcome;
    }
    std::string output;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        // Drained on every turn: a child that fills the pipe would block in its write and look as
        // if it hung.
        readAvailable(readEnd, output);
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            break;
        }
        if (GetTickCount64() >= deadline) {
            outcome.timedOut = true;
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess only starts the ending, so the exit is waited for before the last
            // read.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // Picks up what the child wrote between the last drain and its end.
    readAvailable(readEnd, output);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    outcome.output = std::move(output);
    // After a timeout the code is the 1 passed to TerminateProcess above, which says nothing about
    // the child.
    if (!outcome.timedOut) {
        outcome.ending = endingOf(code);
    }
    return outcome;
}

void endQuietlyOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&endOnException);
}

void endChild() {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    // Reached only if TerminateProcess returns; it too skips destructors and exit handlers.
    std::_Exit(0);
}

}  // namespace chatterwick::tool
