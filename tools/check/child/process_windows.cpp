// Child processes on Windows, in three steps: spawn (CreateProcessW of this
// program in a job object that ends every process in it when the job is
// closed, with two pipes: its output, its channel), pump (both pipes read
// under one deadline) and reap (the job and the child ended, its exit code
// read). The child inherits those pipes and the null device, and nothing
// else. Under Wine the child's debug channels are off (WINEDEBUG=-all) and a
// crash ends it through its own exception filter, so that no debugger starts
// and nothing of Wine's reaches the report.

#define _CRT_RAND_S  // rand_s: the system's random source, in the C runtime
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_api.h"
#include "tools/check/child/process.h"
#include "tools/check/child/streams.h"
#include "tools/common/process_ending.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

HANDLE channelHandle = nullptr;

// One argument as the runtime's command-line parser reads it back.
std::wstring quotedArgument(const std::string& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const char16_t unit : utf16FromUtf8(argument)) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(unit == u'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(static_cast<wchar_t>(unit));
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring thisProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Reads what is there without waiting; a bounded amount, so that a flood
// cannot hold the parent past its deadline.
template <typename Take>
void readAvailable(HANDLE pipe, const Take& take) {
    DWORD available = 0;
    for (int round = 0;
         round < 16 && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0;
         ++round) {
        char buffer[65536];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return;
        }
        take(std::string_view(buffer, got));
    }
}

LONG WINAPI endOnException(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Room for the lines a child tells between two of the parent's reads (every
// 10 ms): with the system's few KiB, a child that makes thousands of cheap
// calls waits for the parent at every few of them.
constexpr DWORD CHANNEL_BUFFER = 1 << 20;

struct Handles {
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    HANDLE channelRead = nullptr;
    HANDLE channelWrite = nullptr;
    HANDLE nothing = INVALID_HANDLE_VALUE;
    HANDLE job = nullptr;
    PROCESS_INFORMATION process{};

    ~Handles() {
        for (HANDLE* handle : {&outputRead, &outputWrite, &channelRead, &channelWrite,
                               &process.hThread, &process.hProcess, &job}) {
            closeOne(*handle);
        }
        if (nothing != INVALID_HANDLE_VALUE) {
            CloseHandle(nothing);
        }
    }
    static void closeOne(HANDLE& handle) {
        if (handle != nullptr) {
            CloseHandle(handle);
            handle = nullptr;
        }
    }
};

// A job whose processes all end when it is closed or terminated.
HANDLE jobThatEndsItsProcesses() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr &&
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// This process's environment block with TEMP and TMP naming the folder
// given (unchanged when none is).
std::wstring environmentWith(const std::filesystem::path& temporary) {
    std::wstring block;
    const auto isTemporary = [](std::wstring_view variable) {
        const auto named = [variable](std::wstring_view name) {
            return variable.size() > name.size() && variable[name.size()] == L'=' &&
                   CompareStringOrdinal(variable.data(), static_cast<int>(name.size()), name.data(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        };
        return named(L"TEMP") || named(L"TMP");
    };
    if (wchar_t* const strings = GetEnvironmentStringsW(); strings != nullptr) {
        for (const wchar_t* variable = strings; *variable != 0;) {
            const std::wstring_view one(variable);
            if (temporary.empty() || !isTemporary(one)) {
                block.append(one).push_back(0);
            }
            variable += one.size() + 1;
        }
        FreeEnvironmentStringsW(strings);
    }
    if (!temporary.empty()) {
        for (const wchar_t* name : {L"TEMP=", L"TMP="}) {
            block.append(name).append(temporary.wstring()).push_back(0);
        }
    }
    block.push_back(0);
    return block;
}

// Starts the child, suspended, inheriting only the handles given, with no
// console, as a host (a windowed program) has none: a console a plug-in
// opens is its own window, which the process state shows.
BOOL startChild(std::wstring& commandLine, Handles& handles, const ChildFolders& folders) {
    const std::filesystem::path& workingFolder = folders.working;
    std::wstring environment = environmentWith(folders.temporary);
    HANDLE inherited[] = {handles.nothing, handles.outputWrite, handles.channelWrite};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string list(size, '\0');
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.nothing;
    startup.StartupInfo.hStdOutput = handles.outputWrite;
    startup.StartupInfo.hStdError = handles.outputWrite;
    startup.lpAttributeList = listed ? attributes : nullptr;
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                       DETACHED_PROCESS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                           (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
                       environment.data(), workingFolder.empty() ? nullptr : workingFolder.c_str(),
                       &startup.StartupInfo, &handles.process);
    if (listed) {
        DeleteProcThreadAttributeList(attributes);
    }
    return started;
}

// Starts this program again with the arguments and "--channel N" in a job
// that ends every process in it; the empty text, or why it could not.
std::string spawnChild(const std::vector<std::string>& arguments, const ChildFolders& folders,
                       Handles& handles) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&handles.outputRead, &handles.outputWrite, &inheritable, 0) ||
        !CreatePipe(&handles.channelRead, &handles.channelWrite, &inheritable, CHANNEL_BUFFER)) {
        return "no pipe for the child";
    }
    SetHandleInformation(handles.outputRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(handles.channelRead, HANDLE_FLAG_INHERIT, 0);
    handles.nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    handles.job = jobThatEndsItsProcesses();
    std::wstring commandLine = L"\"" + thisProgram() + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L" " + quotedArgument(argument);
    }
    commandLine +=
        L" --channel " + std::to_wstring(reinterpret_cast<std::uintptr_t>(handles.channelWrite));
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
    const BOOL started = startChild(commandLine, handles, folders);
    // The parent keeps no write end: the pipes close when the child's side does.
    Handles::closeOne(handles.outputWrite);
    Handles::closeOne(handles.channelWrite);
    if (!started) {
        return "cannot start the child (error " + std::to_string(GetLastError()) + ")";
    }
    if (handles.job != nullptr &&
        !AssignProcessToJobObject(handles.job, handles.process.hProcess)) {
        Handles::closeOne(handles.job);
    }
    ResumeThread(handles.process.hThread);
    return {};
}

// Reads both pipes until the child has ended, or until no time is left;
// whether the time ran out first. Once the child has ended, its job is ended and
// what it wrote is already in the pipes.
bool pumpChild(Handles& handles, const TimeLeft& timeLeft, ChildOutcome& outcome,
               ChannelLines& lines) {
    const auto keep = [&outcome](std::string_view bytes) { keepOutput(outcome, bytes); };
    const auto hear = [&lines](std::string_view bytes) { lines.add(bytes); };
    for (;;) {
        const bool ended = WaitForSingleObject(handles.process.hProcess, 0) == WAIT_OBJECT_0;
        if (ended && handles.job != nullptr) {
            TerminateJobObject(handles.job, 1);  // whatever it started goes with it
        }
        readAvailable(handles.channelRead, hear);
        readAvailable(handles.outputRead, keep);
        const long long left = timeLeft();
        if (ended || left <= 0) {
            return !ended;
        }
        WaitForSingleObject(handles.process.hProcess, static_cast<DWORD>(left < 10 ? left : 10));
    }
}

// Ends the child's job and the child, waits for it and tells how it ended.
void reapChild(const Handles& handles, ChildOutcome& outcome) {
    if (handles.job != nullptr) {
        TerminateJobObject(handles.job, 1);
    }
    TerminateProcess(handles.process.hProcess, 1);
    WaitForSingleObject(handles.process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handles.process.hProcess, &code);
    if (!outcome.timedOut) {
        outcome.ending = exitCodeEnding(code);
    }
}

}  // namespace

std::string notIsolatedOnThisSystem() {
    // The child runs as the validator's own user, with its token: Wine does
    // not enforce a restricted token or an integrity level between the
    // processes of one prefix, so none is made here.
    return "on Windows the checks run it as your own user, so it could reach into this "
           "program's process and change what it reports";
}

ChildOutcome runThisProgram(const std::vector<std::string>& arguments, const TimeLeft& timeLeft,
                            const std::function<void(std::string_view line)>& told,
                            const ChildFolders& folders) {
    ChildOutcome outcome;
    Handles handles;
    if (outcome.notStarted = spawnChild(arguments, folders, handles); !outcome.notStarted.empty()) {
        return outcome;
    }
    ChannelLines lines(told);
    outcome.timedOut = pumpChild(handles, timeLeft, outcome, lines);
    reapChild(handles, outcome);
    return outcome;
}

std::string freshToken() {
    std::string token;
    constexpr char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        unsigned int word = 0;
        rand_s(&word);
        for (int n = 0; n < 8; ++n, word >>= 4) {
            token.push_back(HEX[word & 0xF]);
        }
    }
    return token;
}

bool openChannel(const std::string& given) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(given.c_str(), &end, 10);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    if (given.empty() || *end != '\0' || GetFileType(handle) != FILE_TYPE_PIPE) {
        return false;
    }
    channelHandle = handle;
    // The plug-in's own children are not to inherit it.
    SetHandleInformation(channelHandle, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void tellParent(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    tellParentInHandler(text);
}

void tellParentInHandler(std::string_view line) {
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(channelHandle, at, static_cast<DWORD>(left), &written, nullptr) ||
            written == 0) {
            return;
        }
        at += written;
        left -= written;
    }
}

void endQuietlyOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&endOnException);
}

void endChild() {
    TerminateProcess(GetCurrentProcess(), 0);
    std::_Exit(0);
}

namespace {

// While the process ends, the loader catches what a library's detach raises
// and goes on; a fault there is still the plug-in's crash (a host loses what
// the rest of its end would have done), so the first look at a fault ends
// the process with its code. A vectored handler added last: the plug-in's
// own vectored handlers still look first.
LONG WINAPI endOnFaultAtTheEnd(EXCEPTION_POINTERS* exception) {
    switch (exception->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_IN_PAGE_ERROR:
            return endOnException(exception);
        default:
            return EXCEPTION_CONTINUE_SEARCH;
    }
}

}  // namespace

void endChildAsAProcessEnds(void* /*library*/) {
    AddVectoredExceptionHandler(0, &endOnFaultAtTheEnd);
    ExitProcess(0);
}

}  // namespace chatterwick::tool
