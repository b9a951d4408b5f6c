// The threads that run a library's code on Windows: each thread's start
// address, and, for one that started elsewhere (the C runtime's thread
// start), its instruction and its stack from there up, read while it is
// held for the moment; the library's code is its whole image.

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "tools/check/watch/library_threads.h"

namespace chatterwick::tool {
namespace {

// Half-open range: with `from` 0x10000 and a size of 0x5000, 0x14fff is inside and 0x15000 is not.
struct Image {
    std::uintptr_t from;
    std::uintptr_t to;
    bool contains(std::uintptr_t address) const { return address >= from && address < to; }
};

// A module handle is the address the image is mapped at, so its headers are read in place and the
// library must still be loaded. SizeOfImage spans the data sections too, so a pointer to the
// library's data also matches.
Image imageOf(void* module) {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return {base, base + nt->OptionalHeader.SizeOfImage};
}

using QueryThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);

QueryThread queryThread() {
    // Looked up once; runsCode tests the result for null before stackHoldsCode calls through it.
    static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    return query;
}

constexpr auto START_ADDRESS = static_cast<THREADINFOCLASS>(9);  // its Win32 start address
constexpr auto BASIC = static_cast<THREADINFOCLASS>(0);          // its TEB among the rest
constexpr std::uintptr_t STACK_READ = 1024 * 1024;

// The layout has to match what the query writes for BASIC, since its size is passed along; only
// `teb` is used.
struct BasicInformation {
    NTSTATUS exitStatus;
    PVOID teb;
    CLIENT_ID clientId;
    ULONG_PTR affinity;
    LONG priority;
    LONG basePriority;
};

// Nothing is allocated while the thread is held: it may hold the heap's lock.
bool stackHoldsCode(HANDLE thread, const Image& image) {
    BasicInformation basic{};
    if (queryThread()(thread, BASIC, &basic, sizeof basic, nullptr) != 0 || basic.teb == nullptr) {
        return true;
    }
    // The TEB begins with the NT_TIB. Stacks grow downwards, so StackBase is the high end, where
    // the upward scan stops.
    const std::uintptr_t base =
        reinterpret_cast<std::uintptr_t>(static_cast<const NT_TIB*>(basic.teb)->StackBase);
    // Once this succeeds, every path must reach ResumeThread below, so later failures set or keep
    // `found` instead of returning.
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
        return true;
    }
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    // A failed call starts `found` at true, which skips the scan, so the zeroed context is never
    // taken for a real position.
    bool found = GetThreadContext(thread, &context) == FALSE;
#ifdef _WIN64
    const std::uintptr_t pointer = context.Rsp;
    found = found || image.contains(context.Rip);
#else
    const std::uintptr_t pointer = context.Esp;
    found = found || image.contains(context.Eip);
#endif
    const std::uintptr_t end = std::min(base, pointer + STACK_READ);
    // 1024 words are 8 KiB in a 64-bit build, so a full STACK_READ takes 128 reads.
    std::uintptr_t words[1024];
    for (std::uintptr_t at = pointer & ~(sizeof(std::uintptr_t) - 1); !found && at < end;) {
        SIZE_T got = 0;
        const SIZE_T bytes = std::min<std::uintptr_t>(sizeof words, end - at);
        if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), words, bytes,
                              &got) == FALSE ||
            got == 0) {
            break;
        }
        // Any word with a value inside the image counts, whether or not it is a return address
        // still in use.
        for (SIZE_T i = 0; i < got / sizeof words[0]; ++i) {
            found = found || image.contains(words[i]);
        }
        at += got;
    }
    ResumeThread(thread);
    return found;
}

bool runsCode(DWORD id, const Image& image) {
    const HANDLE thread = OpenThread(
        THREAD_QUERY_INFORMATION | THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id);
    if (thread == nullptr || queryThread() == nullptr) {
        if (thread != nullptr) {
            CloseHandle(thread);
        }
        return true;
    }
    void* start = nullptr;
    const bool started = queryThread()(thread, START_ADDRESS, &start, sizeof start, nullptr) == 0;
    // A thread that started in the library is settled here by the short circuit and is never
    // suspended.
    const bool runs = (started && image.contains(reinterpret_cast<std::uintptr_t>(start))) ||
                      stackHoldsCode(thread, image);
    CloseHandle(thread);
    return runs;
}

}  // namespace

std::optional<int> threadsRunningCodeOf(void* nativeHandle, const std::filesystem::path&) {
    if (nativeHandle == nullptr) {
        return std::nullopt;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<DWORD> threads;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot lists the threads of the whole system, hence the owner test. The calling
        // thread must be left out: suspending itself, it could never reach its own ResumeThread.
        if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != GetCurrentThreadId()) {
            threads.push_back(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    const Image image = imageOf(nativeHandle);
    int running = 0;
    for (const DWORD thread : threads) {
        running += runsCode(thread, image) ? 1 : 0;
    }
    return running;
}

}  // namespace chatterwick::tool
