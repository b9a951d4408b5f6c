// The process's state on Windows: the current directory, the unhandled-
// exception filter, the error mode, the C runtime's locale, the environment,
// the standard handles and the console window, and the processes this one
// started; its threads (Toolhelp) and its heap (the C runtime's, walked).

#include <malloc.h>
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <clocale>
#include <cstdio>

#include "tools/check/watch/process_state.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

// A wchar_t is 16 bits on Windows, so the text can be viewed as UTF-16 units. The length counts
// those units, and the text needs no terminator at that point.
std::string utf8(const wchar_t* text, std::size_t length) {
    return encodeUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// handleText puts these at the end of a value and quietSinkOf looks for them there, so both must
// keep the form of a space, an opening bracket, the words and a closing bracket.
constexpr std::string_view A_FILE = " (a file)";
constexpr std::string_view NULL_DEVICE = " (the null device)";

// The handle and what it is open on: a device that is no console is taken
// for the null device.
std::string handleText(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return "none";
    }
    DWORD mode = 0;
    const DWORD type = GetFileType(handle);
    // GetConsoleMode is asked only about character devices and succeeds only for a console; the
    // mode it fills in is not used.
    const std::string_view what = type == FILE_TYPE_DISK          ? A_FILE
                                  : type == FILE_TYPE_PIPE        ? std::string_view(" (a pipe)")
                                  : type != FILE_TYPE_CHAR        ? std::string_view()
                                  : GetConsoleMode(handle, &mode) ? std::string_view(" (a console)")
                                                                  : NULL_DEVICE;
    // The handle's own value is part of the text, so replacing one file handle with another shows
    // as a change although both are files.
    return "handle " + addressText(handle) + std::string(what);
}

void addEnvironment(ProcessState& state) {
    wchar_t* const block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return;
    }
    // The block is a run of terminated strings closed by an empty one, which ends the loop.
    for (const wchar_t* at = block; *at != L'\0';) {
        const std::wstring_view entry(at);
        // Entries such as "=C:=C:\dir" name the drives' directories.
        const std::size_t equals = entry.find(L'=', 1);
        // For "=C:=C:\dir" the search from index 1 finds the sign at 3, giving the name "=C:" and
        // the value "C:\dir". Without a sign, min takes the whole entry as the name.
        state["the environment variable " + utf8(entry.data(), std::min(equals, entry.size()))] =
            equals == std::wstring_view::npos
                ? ""
                : shortenedValue(utf8(entry.data() + equals + 1, entry.size() - equals - 1));
        at += entry.size() + 1;
    }
    FreeEnvironmentStringsW(block);
}

// Calls visit for each process in a snapshot of the system, and not at all if no snapshot can be
// had. The entry is overwritten by the next step, so visit must copy what it keeps.
template <typename Visit>
void eachProcess(const Visit& visit) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        visit(entry);
    }
    CloseHandle(snapshot);
}

}  // namespace

std::optional<std::string> quietSinkOf(const std::string& value) {
    for (const std::string_view sink : {A_FILE, NULL_DEVICE}) {
        if (value.ends_with(sink)) {
            // " (a file)" has 9 characters, so 6 are taken from index 2: "a file".
            return std::string(sink.substr(2, sink.size() - 3));  // within " (...)"
        }
    }
    return std::nullopt;
}

ProcessState processState(Listing listing) {
    ProcessState state;
    wchar_t directory[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, directory);
    state["the current directory"] = length > 0 ? utf8(directory, length) : "unknown";
    // Both are read by setting them and putting the old value back.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(filter);
    state["the unhandled-exception filter"] =
        filter == nullptr ? "none"
                          : "a filter at " + addressText(reinterpret_cast<const void*>(filter));
    const UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    state["the error mode"] =
        addressText(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(mode)));
    // A null locale only asks for the current one and changes nothing.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    state["the C runtime's locale"] = locale != nullptr ? locale : "unknown";
    addEnvironment(state);
    state["standard input"] = handleText(STD_INPUT_HANDLE);
    state["standard output"] = handleText(STD_OUTPUT_HANDLE);
    state["standard error"] = handleText(STD_ERROR_HANDLE);
    const HWND console = GetConsoleWindow();
    state[CONSOLE_WINDOW] = console == nullptr ? NO_CONSOLE : "window " + addressText(console);
    addHostState(state, listing);
    const DWORD self = GetCurrentProcessId();
    // States to be compared need the same listing: against one taken without processes, a child
    // already running would look new.
    if (listing == Listing::withoutProcesses) {
        return state;
    }
    eachProcess([&](const PROCESSENTRY32W& entry) {
        // Only direct children match; a process started by a child has that child as its parent.
        if (entry.th32ParentProcessID == self && entry.th32ProcessID != self) {
            state[std::string(STARTED_PROCESS) + std::to_string(entry.th32ProcessID) + " (" +
                  utf8(entry.szExeFile, wcslen(entry.szExeFile)) + ")"] = "running";
        }
    });
    return state;
}

std::optional<int> threadCount() {
    // A thread snapshot covers the whole system whatever process ID is given, hence the test of
    // the owner below.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

// The zeroed entry starts the walk at the heap's first block, and each call moves it on by one.
// Free blocks are passed over: 100 bytes used, 50 free and 30 used give 130.
std::optional<std::size_t> heapInUse() {
    _HEAPINFO entry{};
    std::size_t used = 0;
    int status = _HEAPOK;
    while ((status = _heapwalk(&entry)) == _HEAPOK) {
        used += entry._useflag == _USEDENTRY ? entry._size : 0;
    }
    // Only a walk that reached the end gives a sum; one stopped by any other status gives nullopt,
    // not a partial count.
    return status == _HEAPEND ? std::optional(used) : std::nullopt;
}

const char* heapMeasured() {
    return "the C runtime's heap";
}

}  // namespace chatterwick::tool
