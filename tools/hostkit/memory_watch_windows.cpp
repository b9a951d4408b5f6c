// The memory watch on Windows: the plug-in's import table entries for
// KERNEL32's GlobalAlloc and GlobalFree are pointed at the replacements.

#include <cstring>

#include "tools/hostkit/memory_watch_platform.h"

namespace chatterwick::hostkit {
namespace {

// Points the import of `name` from KERNEL32 at `replacement`; the address it
// held before, or null when the module does not import it.
void* redirectImport(HMODULE module, const char* name, void* replacement) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return nullptr;
    }
    void* original = nullptr;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0) {
            continue;
        }
        const DWORD namesAt =
            library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* const byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) {
                continue;
            }
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
    return original;
}

}  // namespace

std::string redirectGlobalMemory(const PluginLibrary& library, RealMemoryFunctions& real) {
    const auto module = static_cast<HMODULE>(library.nativeHandle());
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    real.globalAlloc = reinterpret_cast<GlobalAllocFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalAlloc")));
    real.globalFree = reinterpret_cast<GlobalFreeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalFree")));
    // A plug-in that imports only one of the two still has every call of it
    // watched: a block it returns without GlobalAlloc is then no block of it.
    const bool allocates =
        redirectImport(module, "GlobalAlloc", reinterpret_cast<void*>(&watchedGlobalAlloc));
    const bool frees =
        redirectImport(module, "GlobalFree", reinterpret_cast<void*>(&watchedGlobalFree));
    if (!allocates && !frees) {
        return "the plug-in imports neither GlobalAlloc nor GlobalFree from KERNEL32, so its "
               "blocks cannot be watched on Windows";
    }
    return {};
}

}  // namespace chatterwick::hostkit
