// Counting the DLL's heap calls by its import slots for the C runtime.

#include "dll_heap_counter.h"

#include <string_view>

namespace chatterwick::bench {
namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Strdup = char* (*)(const char*);
using Free = void (*)(void*);

HeapCalls counted;

// The runtime's own functions, as the DLL's slots held them; the wrappers call on.
Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;
Strdup realStrdup = nullptr;
Free realFree = nullptr;

void* countingMalloc(std::size_t size) {
    ++counted.allocations;
    return realMalloc(size);
}

void* countingCalloc(std::size_t count, std::size_t size) {
    ++counted.allocations;
    return realCalloc(count, size);
}

void* countingRealloc(void* block, std::size_t size) {
    ++(size == 0 ? counted.frees : counted.allocations);
    return realRealloc(block, size);
}

char* countingStrdup(const char* text) {
    ++counted.allocations;
    return realStrdup(text);
}

void countingFree(void* block) {
    if (block != nullptr) {
        ++counted.frees;
    }
    realFree(block);
}

// Casts between function pointer types go through void(*)(), which keeps the
// compiler from warning about the signatures.
template <typename Function>
void keepReal(Function& real, ULONG_PTR slot) {
    real = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(slot));
}

template <typename Function>
ULONG_PTR slotValue(Function function) {
    return reinterpret_cast<ULONG_PTR>(reinterpret_cast<void (*)()>(function));
}

// Keeps the slot's function as the real one and gives the wrapper; zero when
// the name is not counted.
ULONG_PTR wrapperFor(std::string_view name, ULONG_PTR slot) {
    if (name == "malloc") {
        keepReal(realMalloc, slot);
        return slotValue(countingMalloc);
    }
    if (name == "calloc") {
        keepReal(realCalloc, slot);
        return slotValue(countingCalloc);
    }
    if (name == "realloc") {
        keepReal(realRealloc, slot);
        return slotValue(countingRealloc);
    }
    if (name == "_strdup") {
        keepReal(realStrdup, slot);
        return slotValue(countingStrdup);
    }
    if (name == "free") {
        keepReal(realFree, slot);
        return slotValue(countingFree);
    }
    return 0;
}

template <typename T>
T* at(HMODULE module, DWORD offset) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

const IMAGE_IMPORT_DESCRIPTOR* runtimeImports(HMODULE module) {
    const auto* dos = at<IMAGE_DOS_HEADER>(module, 0);
    const auto* headers = at<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& directory =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return nullptr;
    }
    for (const auto* imports = at<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         imports->Name != 0; ++imports) {
        if (_stricmp(at<const char>(module, imports->Name), "msvcrt.dll") == 0) {
            return imports;
        }
    }
    return nullptr;
}

void writeSlot(ULONG_PTR& slot, ULONG_PTR function) {
    DWORD protection = 0;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
    slot = function;
    VirtualProtect(&slot, sizeof slot, protection, &protection);
}

}  // namespace

DllHeapCounter::DllHeapCounter(HMODULE module) {
    const IMAGE_IMPORT_DESCRIPTOR* imports = runtimeImports(module);
    if (imports == nullptr || imports->OriginalFirstThunk == 0) {
        return;
    }
    const auto* names = at<IMAGE_THUNK_DATA>(module, imports->OriginalFirstThunk);
    auto* slots = at<IMAGE_THUNK_DATA>(module, imports->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
            continue;
        }
        const auto* byName =
            at<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
        ULONG_PTR& slot = slots->u1.Function;
        const ULONG_PTR wrapper = wrapperFor(reinterpret_cast<const char*>(byName->Name), slot);
        if (wrapper != 0) {
            hooked_.push_back({&slot, slot});
            writeSlot(slot, wrapper);
        }
    }
    reset();
}

DllHeapCounter::~DllHeapCounter() {
    for (const HookedSlot& hooked : hooked_) {
        writeSlot(*hooked.slot, hooked.original);
    }
}

HeapCalls DllHeapCounter::calls() const {
    return counted;
}

void DllHeapCounter::reset() {
    counted = {};
}

}  // namespace chatterwick::bench
