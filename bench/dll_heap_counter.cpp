// Counting the DLL's heap calls by its import slots for the C runtime.

#include "dll_heap_counter.h"

#include "hostkit/import_slots_windows.h"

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
void* addressOf(Function function) {
    return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(function));
}

template <typename Function>
Function functionAt(void* address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

constexpr const char* RUNTIME = "msvcrt.dll";

}  // namespace

DllHeapCounter::DllHeapCounter(HMODULE module) : module_(module) {
    // Points the slot at the wrapper and keeps what it held as the real function.
    const auto hook = [this](const char* name, auto wrapper, auto& real) {
        void* const original = hostkit::redirectImport(module_, RUNTIME, name, addressOf(wrapper));
        if (original != nullptr) {
            real = functionAt<decltype(wrapper)>(original);
            hooked_.push_back({name, original});
        }
    };
    hook("malloc", countingMalloc, realMalloc);
    hook("calloc", countingCalloc, realCalloc);
    hook("realloc", countingRealloc, realRealloc);
    hook("_strdup", countingStrdup, realStrdup);
    hook("free", countingFree, realFree);
    reset();
}

DllHeapCounter::~DllHeapCounter() {
    for (const HookedImport& hooked : hooked_) {
        hostkit::redirectImport(module_, RUNTIME, hooked.name, hooked.original);
    }
}

HeapCalls DllHeapCounter::calls() const {
    return counted;
}

void DllHeapCounter::reset() {
    counted = {};
}

}  // namespace chatterwick::bench
