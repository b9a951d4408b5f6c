// Of the calling thread and the process on Windows, what a host's next call
// finds as the plug-in left it: the thread's priority, its own locale and
// its COM apartment, the DLL search directory, the file functions' code
// page, the process's windows; and the open handles and GDI objects, counted.

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/watch/library_ids.h"
#include "tools/check/watch/process_state.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

std::string utf8(const wchar_t* text, std::size_t length) {
    return encodeUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string apartmentText() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (CoGetApartmentType(&type, &qualifier) != S_OK) {
        return "none (COM not initialised)";
    }
    switch (type) {
        case APTTYPE_STA:
        case APTTYPE_MAINSTA:
            return "single-threaded";
        case APTTYPE_MTA:
            return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "multithreaded (implicit)"
                                                              : "multithreaded";
        case APTTYPE_NA:
            return "neutral";
        default:
            break;
    }
    return "unknown";
}

// The file of the module a window belongs to; empty when it has none.
std::wstring moduleFileOf(HWND window) {
    const auto module = reinterpret_cast<HMODULE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    wchar_t path[MAX_PATH];
    const DWORD length = module != nullptr ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
    return std::wstring(path, length);
}

// Whether a file is in the system's folder (a window the system makes on the
// program's behalf, such as its input method's).
bool isSystemFile(const std::wstring& file) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && file.size() > length &&
           CompareStringOrdinal(file.data(), static_cast<int>(length), folder,
                                static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

// Windows of the system's modules, or of none (its input method's), are not
// listed.
void addWindow(ProcessState& state, HWND window) {
    const std::wstring file = moduleFileOf(window);
    if (file.empty() || isSystemFile(file)) {
        return;
    }
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    const std::wstring_view base = std::wstring_view(file).substr(file.find_last_of(L"\\/") + 1);
    state[std::string(LEFT_WINDOW) + "\"" + utf8(name, length > 0 ? length : 0) + "\" (" +
          addressText(window) + ")"] =
        std::string(IsWindowVisible(window) != FALSE ? "shown" : "hidden") + ", of " +
        utf8(base.data(), base.size());
}

BOOL CALLBACK addWindowOfThisProcess(HWND window, LPARAM into) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) {
        addWindow(*reinterpret_cast<ProcessState*>(into), window);
    }
    return TRUE;
}

// The top-level and message-only windows of this process's threads.
void addWindows(ProcessState& state) {
    EnumWindows(addWindowOfThisProcess, reinterpret_cast<LPARAM>(&state));
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) {
            addWindow(state, window);
        }
    }
}

// Where the system does not count a process's handles (Wine reads 0), the
// table of every process's handles is read in one call and this process's
// entries counted.
struct HandleEntry {  // one row of the system's handle table
    USHORT process;
    USHORT creatorBackTrace;
    UCHAR objectType;
    UCHAR attributes;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

std::optional<long> handlesListed() {
    using Query = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG HANDLE_INFORMATION = 16;
    constexpr LONG LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);
    constexpr std::size_t MAX_TABLE = std::size_t{64} << 20;  // millions of handles
    static const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return std::nullopt;
    }
    thread_local std::vector<HandleTable> table(std::size_t{1} << 12);
    LONG status = LENGTH_MISMATCH;
    while ((status = query(HANDLE_INFORMATION, table.data(),
                           static_cast<ULONG>(table.size() * sizeof(HandleTable)), nullptr)) ==
               LENGTH_MISMATCH &&
           table.size() * sizeof(HandleTable) < MAX_TABLE) {
        table.resize(table.size() * 2);
    }
    const ULONG rows = table.front().count;
    const std::size_t room =
        (table.size() * sizeof(HandleTable) - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
    if (status != 0 || rows > room) {
        return std::nullopt;
    }
    const auto self = static_cast<USHORT>(GetCurrentProcessId());
    const HandleEntry* const entries = table.front().entries;
    return static_cast<long>(
        std::count_if(entries, entries + rows,
                      [self](const HandleEntry& entry) { return entry.process == self; }));
}

// Else they are counted one by one: handles are multiples of 4, given lowest
// first, so the count ends after a long run of values that are none.
long handlesProbed() {
    constexpr std::uintptr_t GAP = 1024;  // values, past the last handle found
    long count = 0;
    std::uintptr_t last = 0;
    for (std::uintptr_t value = 4; value <= last + GAP * 4; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE) {
            ++count;
            last = value;
        }
    }
    return count;
}

// A locale's number as eight hex digits, as Windows writes it, in either width.
std::string localeText(LCID locale) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(locale));
    return text;
}

}  // namespace

void addHostState(ProcessState& state, Listing listing) {
    state["the calling thread's priority"] = std::to_string(GetThreadPriority(GetCurrentThread()));
    state["the calling thread's locale"] = localeText(GetThreadLocale());
    state["the calling thread's COM apartment"] = apartmentText();
    wchar_t directory[MAX_PATH * 4];
    const DWORD length = GetDllDirectoryW(MAX_PATH * 4, directory);
    state["the DLL search directory"] =
        length > 0 && length < MAX_PATH * 4 ? utf8(directory, length) : "none";
    state["the file functions' code page"] = AreFileApisANSI() != FALSE ? "ANSI" : "OEM";
    if (listing == Listing::withProcesses) {
        addWindows(state);
    }
}

std::vector<ResourceCount> resourceCounts() {
    // Where the system counts no handles, it counts no GDI objects either.
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) == FALSE || handles == 0) {
        const std::optional<long> listed = handlesListed();
        return {{"open handles", listed ? *listed : handlesProbed()}};
    }
    return {
        {"open handles", static_cast<long>(handles)},
        {"GDI objects", static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))}};
}

// Windows lists no classes: each name the library's file holds is asked
// for. A class found for the library's module but not for the program's is
// the library's own (the system's classes are found for any module).
std::vector<std::string> classesLeftBy(void* nativeHandle, const std::filesystem::path& path) {
    const auto module = static_cast<HMODULE>(nativeHandle);
    const HMODULE program = GetModuleHandleW(nullptr);
    std::vector<std::string> left;
    for (const std::string& name : namesInFile(path)) {
        const std::wstring wide(name.begin(), name.end());  // the names are ASCII
        WNDCLASSEXW found{};
        found.cbSize = sizeof found;
        if (GetClassInfoExW(module, wide.c_str(), &found) == FALSE) {
            continue;
        }
        WNDCLASSEXW programs{};
        programs.cbSize = sizeof programs;
        if (GetClassInfoExW(program, wide.c_str(), &programs) == FALSE) {
            left.push_back(name);
        }
    }
    return left;
}

}  // namespace chatterwick::tool
