// The memory watch on Windows: every slot of the plug-in's import tables
// (by name, by ordinal, delay-loaded) that holds KERNEL32's GlobalAlloc,
// GlobalFree or GetProcAddress is pointed at the replacements, and the
// replacement of GetProcAddress hands out the replacements in turn. Pages
// come from VirtualAlloc; access faults are seen by a vectored handler.

#include <array>

#include "hostkit/import_slots_windows.h"
#include "hostkit/memory_watch_platform.h"

namespace chatterwick::hostkit {
namespace {

using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// The real functions as KERNEL32 and KERNELBASE export them (under Wine the
// two are different addresses).
struct RealAddresses {
    // In each pair, index 0 is the address found through kernel32.dll and index 1 the one found
    // through kernelbase.dll; null stands for a module or export that was not found.
    std::array<const void*, 2> globalAlloc{};
    std::array<const void*, 2> globalFree{};
    std::array<const void*, 2> getProcAddress{};
    GetProcAddressFunction realGetProcAddress = nullptr;
};

RealAddresses& realAddresses() {
    static RealAddresses addresses;
    return addresses;
}

bool isOneOf(const std::array<const void*, 2>& addresses, const void* address) {
    // Null must be ruled out first. A failed lookup is null and so is an unfilled entry; without
    // this test the two would match, and watchedGetProcAddress would hand out a replacement for a
    // function that does not exist.
    return address != nullptr && (addresses[0] == address || addresses[1] == address);
}

template <typename Function>
void* addressOf(Function function) {
    return reinterpret_cast<void*>(function);
}

FARPROC WINAPI watchedGetProcAddress(HMODULE module, LPCSTR name) {
    const RealAddresses& real = realAddresses();
    // The real lookup runs first and its result is compared by address, not by name, so a lookup
    // by ordinal is caught as well.
    const FARPROC found = real.realGetProcAddress(module, name);
    const void* const address = reinterpret_cast<const void*>(found);
    if (isOneOf(real.globalAlloc, address)) {
        return reinterpret_cast<FARPROC>(addressOf(&watchedGlobalAlloc));
    }
    if (isOneOf(real.globalFree, address)) {
        return reinterpret_cast<FARPROC>(addressOf(&watchedGlobalFree));
    }
    if (isOneOf(real.getProcAddress, address)) {
        // A plug-in that looks up GetProcAddress through itself gets the replacement again;
        // otherwise its further lookups would escape the watch.
        return reinterpret_cast<FARPROC>(addressOf(&watchedGetProcAddress));
    }
    return found;
}

const void* exported(HMODULE module, const char* name) {
    return module == nullptr ? nullptr
                             : reinterpret_cast<const void*>(GetProcAddress(module, name));
}

void (*observer)(const void*, int) = nullptr;

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
    // Only the first access violation is reported. The flag is set before the observer runs, so a
    // fault inside the observer does not call it again.
    static bool told = false;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // The parameter count is checked because the kind of access and the address are read from the
    // first two entries below.
    if (!told && observer != nullptr && record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        record.NumberParameters >= 2) {
        told = true;
        const ULONG_PTR kind = record.ExceptionInformation[0];
        // Windows gives 1 for a write and 0 for a read; other kinds, such as 8 for a blocked
        // execution, become -1.
        observer(reinterpret_cast<const void*>(record.ExceptionInformation[1]), kind == 1   ? 1
                                                                                : kind == 0 ? 0
                                                                                            : -1);
    }
    // The handler only observes: the search goes on, and the fault is handled as it would be
    // without it.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

Redirection redirectGlobalMemory(const PluginLibrary& library, RealMemoryFunctions& real) {
    const auto module = static_cast<HMODULE>(library.nativeHandle());
    RealAddresses& addresses = realAddresses();
    const std::array<HMODULE, 2> kernels = {GetModuleHandleW(L"kernel32.dll"),
                                            GetModuleHandleW(L"kernelbase.dll")};
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        addresses.globalAlloc[i] = exported(kernels[i], "GlobalAlloc");
        addresses.globalFree[i] = exported(kernels[i], "GlobalFree");
        addresses.getProcAddress[i] = exported(kernels[i], "GetProcAddress");
    }
    // These addresses are taken in the host's own module. Only the plug-in's slots are redirected,
    // so the replacements reach the real functions through them and do not call themselves.
    addresses.realGetProcAddress =
        reinterpret_cast<GetProcAddressFunction>(addressOf(&GetProcAddress));
    // Stored before any slot is pointed, because a redirected slot leads to a replacement that
    // calls through these pointers.
    real.globalAlloc = reinterpret_cast<GlobalAllocFunction>(addressOf(&GlobalAlloc));
    real.globalFree = reinterpret_cast<GlobalFreeFunction>(addressOf(&GlobalFree));
    int pointed = 0;
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        // Where both modules yield the same address, the second round finds those slots already
        // pointed elsewhere and adds nothing, so no slot is counted twice.
        pointed +=
            redirectSlotsHolding(module, addresses.globalAlloc[i], addressOf(&watchedGlobalAlloc));
        pointed +=
            redirectSlotsHolding(module, addresses.globalFree[i], addressOf(&watchedGlobalFree));
        pointed += redirectSlotsHolding(module, addresses.getProcAddress[i],
                                        addressOf(&watchedGetProcAddress));
    }
    // One slot of the three functions is enough to go on: a plug-in that imports only
    // GetProcAddress is still watched through what it looks up.
    if (pointed == 0) {
        return {
            "the plug-in imports none of GlobalAlloc, GlobalFree and GetProcAddress from "
            "KERNEL32, so its blocks cannot be watched on Windows",
            {}};
    }
    // What the watch cannot see: calls that other DLLs make on the plug-in's
    // behalf, and a plug-in that finds the functions in KERNEL32's export
    // table itself.
    return {{},
            "calls of GlobalAlloc and GlobalFree made by other DLLs, or through addresses the "
            "plug-in finds without GetProcAddress, are not seen"};
}

std::size_t pageSize() {
    // Asked of the system on the first call only; later calls return the kept value.
    static const std::size_t size = [] {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        return static_cast<std::size_t>(system.dwPageSize);
    }();
    return size;
}

char* reservePages(std::size_t bytes) {
    // Claims address space without memory behind it: touching it faults until allowPages commits
    // the pages. Null when the range cannot be had.
    return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

bool allowPages(char* at, std::size_t bytes) {
    // Commits pages inside a range that reservePages returned; pages committed anew read as zero.
    return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void forbidPages(char* at, std::size_t bytes) {
    // Decommitting drops the contents but keeps the reservation, so a later touch faults and no
    // other allocation can take the addresses.
    VirtualFree(at, bytes, MEM_DECOMMIT);
}

void observeAccessFaults(void (*observe)(const void* address, int isWrite)) {
    // The handler is registered when no observer is set yet; replacing one observer by another
    // keeps the single registration. The 1 puts the handler at the front of the vectored handlers.
    if (observer == nullptr) {
        AddVectoredExceptionHandler(1, &onException);
    }
    observer = observe;
}

}  // namespace chatterwick::hostkit
