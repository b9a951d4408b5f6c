// Import slots of a loaded module, found through its import directory.

#include "hostkit/import_slots_windows.h"

#include <cstring>

namespace chatterwick::hostkit {
namespace {

// Makes a loaded module call a replacement by overwriting function addresses in its import tables
// in memory. directoryOf checks the DOS signature and finds a directory through the PE headers;
// the offsets there count from the module's base, as the image is already mapped.
// redirectSlotsHolding searches by the address a slot holds, in the ordinary and the delay-load
// tables, with redirectTable walking each one. redirectImport searches the ordinary tables by
// library and function name. Both touch import slots alone, so an address the module got through
// GetProcAddress and stored elsewhere is unaffected.
const IMAGE_DATA_DIRECTORY* directoryOf(HMODULE module, int entry) {
    auto* const base = reinterpret_cast<const BYTE*>(module);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[entry];
    return directory.VirtualAddress == 0 ? nullptr : &directory;
}

// Points each slot of the table, up to its null slot, that holds `original`.
int redirectTable(IMAGE_THUNK_DATA* slots, const void* original, void* replacement) {
    int pointed = 0;
    for (; slots->u1.Function != 0; ++slots) {
        if (reinterpret_cast<const void*>(slots->u1.Function) != original) {
            continue;
        }
        // Import tables may lie in read-only pages, where a plain store would fault. The slot is
        // therefore made writable for this one store and then given back the protection it had.
        DWORD protection = 0;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        ++pointed;
    }
    return pointed;
}

}  // namespace

int redirectSlotsHolding(HMODULE module, const void* original, void* replacement) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    int pointed = 0;
    if (const auto* imports = directoryOf(module, IMAGE_DIRECTORY_ENTRY_IMPORT)) {
        for (auto* imported =
                 reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports->VirtualAddress);
             imported->Name != 0; ++imported) {
            pointed +=
                redirectTable(reinterpret_cast<IMAGE_THUNK_DATA*>(base + imported->FirstThunk),
                              original, replacement);
        }
    }
    // A delay-load slot holds the address of its loading stub until the function is first called,
    // so it matches only once it is resolved. A slot resolved after this call holds the real
    // address until redirectSlotsHolding runs again.
    if (const auto* delayed = directoryOf(module, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT)) {
        for (auto* imported =
                 reinterpret_cast<IMAGE_DELAYLOAD_DESCRIPTOR*>(base + delayed->VirtualAddress);
             imported->DllNameRVA != 0; ++imported) {
            // Older linkers write addresses where newer ones write offsets.
            const bool offsets = (imported->Attributes.AllAttributes & 1) != 0;
            auto* const table = reinterpret_cast<IMAGE_THUNK_DATA*>(
                offsets ? base + imported->ImportAddressTableRVA
                        : reinterpret_cast<BYTE*>(
                              static_cast<ULONG_PTR>(imported->ImportAddressTableRVA)));
            pointed += redirectTable(table, original, replacement);
        }
    }
    return pointed;
}

void* redirectImport(HMODULE module, const char* library, const char* name, void* replacement) {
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
    for (auto* imported = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         imported->Name != 0; ++imported) {
        if (_stricmp(reinterpret_cast<const char*>(base + imported->Name), library) != 0) {
            continue;
        }
        const DWORD namesAt =
            imported->OriginalFirstThunk != 0 ? imported->OriginalFirstThunk : imported->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        // The two arrays run in step: an entry of names describes the function whose address the
        // loader put in the slot at the same index. Both pointers must therefore advance together,
        // also past entries that are skipped.
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imported->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number instead of an offset to a name, so following
            // it as an offset would read unrelated memory. redirectSlotsHolding can still reach
            // such a slot through the address it holds.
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
            // Taken before the store below, as the slot is where the caller's way back to the real
            // function is read from.
            original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
    return original;
}

}  // namespace chatterwick::hostkit
