// The memory watch on Windows: every slot of the plug-in's import tables
// (by name, by ordinal, delay-loaded) that holds one of KERNEL32's global
// memory functions or GetProcAddress is pointed at the replacements, and the
// replacement of GetProcAddress hands out the replacements in turn. What it
// cannot see: calls that the plug-in's own DLLs make for it (named as
// partly watched), addresses a plug-in finds in KERNEL32's export table by
// itself, and calls made before the library was open (DllMain's): a block
// of those is the platform's, and the watch hands it to the platform.
// Pages come from VirtualAlloc; access faults are seen by a vectored handler.

#include <array>
#include <string>

#include "hostkit/import_slots_windows.h"
#include "tools/check/watch/memory_watch_platform.h"

namespace chatterwick::tool {
namespace {

using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// The real functions as KERNEL32 and KERNELBASE export them (under Wine the
// two are different addresses), in the order of replacements().
struct RealAddresses {
    std::array<std::array<const void*, 2>, REPLACED_COUNT> memory{};
    std::array<const void*, 2> getProcAddress{};
    GetProcAddressFunction realGetProcAddress = nullptr;
};

RealAddresses& realAddresses() {
    static RealAddresses addresses;
    return addresses;
}

bool isOneOf(const std::array<const void*, 2>& addresses, const void* address) {
    return address != nullptr && (addresses[0] == address || addresses[1] == address);
}

template <typename Function>
void* addressOf(Function function) {
    return reinterpret_cast<void*>(function);
}

FARPROC WINAPI watchedGetProcAddress(HMODULE module, LPCSTR name) {
    const RealAddresses& real = realAddresses();
    const FARPROC found = real.realGetProcAddress(module, name);
    const void* const address = reinterpret_cast<const void*>(found);
    for (std::size_t i = 0; i < REPLACED_COUNT; ++i) {
        if (isOneOf(real.memory[i], address)) {
            return reinterpret_cast<FARPROC>(replacements()[i].function);
        }
    }
    if (isOneOf(real.getProcAddress, address)) {
        return reinterpret_cast<FARPROC>(addressOf(&watchedGetProcAddress));
    }
    return found;
}

const void* exported(HMODULE module, const char* name) {
    return module == nullptr ? nullptr
                             : reinterpret_cast<const void*>(GetProcAddress(module, name));
}

// Whether the DLL is one of the system's: loaded from the Windows folder,
// or found in the system folder, or an API set.
bool isSystemDll(const char* name) {
    if (_strnicmp(name, "api-ms-", 7) == 0 || _strnicmp(name, "ext-ms-", 7) == 0) {
        return true;
    }
    wchar_t windows[MAX_PATH] = {};
    const UINT windowsLength = GetWindowsDirectoryW(windows, MAX_PATH);
    wchar_t path[MAX_PATH] = {};
    if (const HMODULE loaded = GetModuleHandleA(name);
        loaded != nullptr && GetModuleFileNameW(loaded, path, MAX_PATH) > 0) {
        return windowsLength > 0 && _wcsnicmp(path, windows, windowsLength) == 0;
    }
    char system[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
    const std::string candidate = std::string(system, systemLength) + "\\" + name;
    return systemLength > 0 && GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The DLLs of the plug-in's imports (delay-loaded ones too) that are not the
// system's, which may allocate on its behalf unseen; empty when there are none.
std::string ownDlls(HMODULE module) {
    auto* const base = reinterpret_cast<const BYTE*>(module);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    std::string names;
    const auto note = [&names](const char* name) {
        if (!isSystemDll(name)) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    };
    if (const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        imports.VirtualAddress != 0) {
        for (auto* imported =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             imported->Name != 0; ++imported) {
            note(reinterpret_cast<const char*>(base + imported->Name));
        }
    }
    if (const IMAGE_DATA_DIRECTORY& delayed =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
        delayed.VirtualAddress != 0) {
        for (auto* imported =
                 reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + delayed.VirtualAddress);
             imported->DllNameRVA != 0; ++imported) {
            const bool offsets = (imported->Attributes.AllAttributes & 1) != 0;
            note(offsets
                     ? reinterpret_cast<const char*>(base + imported->DllNameRVA)
                     : reinterpret_cast<const char*>(static_cast<ULONG_PTR>(imported->DllNameRVA)));
        }
    }
    return names;
}

void (*observer)(const void*, int) = nullptr;

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
    static bool told = false;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (!told && observer != nullptr && record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        record.NumberParameters >= 2) {
        told = true;
        const ULONG_PTR kind = record.ExceptionInformation[0];
        observer(reinterpret_cast<const void*>(record.ExceptionInformation[1]), kind == 1   ? 1
                                                                                : kind == 0 ? 0
                                                                                            : -1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The import tables exist only once the library is open.
void redirectBeforeOpening(RealMemoryFunctions& /*real*/) {}

Redirection redirectGlobalMemory(const hostkit::PluginLibrary& library, RealMemoryFunctions& real) {
    const auto module = static_cast<HMODULE>(library.nativeHandle());
    RealAddresses& addresses = realAddresses();
    const std::array<HMODULE, 2> kernels = {GetModuleHandleW(L"kernel32.dll"),
                                            GetModuleHandleW(L"kernelbase.dll")};
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        for (std::size_t i = 0; i < REPLACED_COUNT; ++i) {
            addresses.memory[i][k] = exported(kernels[k], replacements()[i].name);
        }
        addresses.getProcAddress[k] = exported(kernels[k], "GetProcAddress");
    }
    addresses.realGetProcAddress =
        reinterpret_cast<GetProcAddressFunction>(addressOf(&GetProcAddress));
    real = {&GlobalAlloc, &GlobalFree,   &GlobalReAlloc, &GlobalSize,
            &GlobalLock,  &GlobalUnlock, &GlobalHandle,  &GlobalFlags};
    int pointed = 0;
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        for (std::size_t i = 0; i < REPLACED_COUNT; ++i) {
            pointed += hostkit::redirectSlotsHolding(module, addresses.memory[i][k],
                                                     replacements()[i].function);
        }
        pointed += hostkit::redirectSlotsHolding(module, addresses.getProcAddress[k],
                                                 addressOf(&watchedGetProcAddress));
    }
    if (pointed == 0) {
        return {
            "the plug-in imports none of the global memory functions and GetProcAddress from "
            "KERNEL32, so its blocks cannot be watched on Windows",
            {}};
    }
    const std::string own = ownDlls(module);
    return {{},
            own.empty() ? std::string()
                        : "the plug-in imports " + own +
                              ", whose calls of GlobalAlloc and GlobalFree for it are not seen"};
}

// A fixed block of the platform's GlobalAlloc is a block of the process heap.
bool platformKnowsBlock(const RealMemoryFunctions& /*real*/, HGLOBAL block) {
    return HeapValidate(GetProcessHeap(), 0, block) != FALSE;
}

std::size_t pageSize() {
    static const std::size_t size = [] {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        return static_cast<std::size_t>(system.dwPageSize);
    }();
    return size;
}

char* reservePages(std::size_t bytes) {
    return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

bool allowPages(char* at, std::size_t bytes) {
    return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void forbidPages(char* at, std::size_t bytes) {
    VirtualFree(at, bytes, MEM_DECOMMIT);
}

void observeAccessFaults(void (*observe)(const void* address, int isWrite)) {
    if (observer == nullptr) {
        AddVectoredExceptionHandler(1, &onException);
    }
    observer = observe;
}

}  // namespace chatterwick::tool
