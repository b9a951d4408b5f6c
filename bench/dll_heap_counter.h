#pragma once
// Counts the heap calls a loaded DLL makes through the C runtime it imports,
// by pointing its import slots for malloc, calloc, realloc, _strdup and free
// at counting wrappers. The DLL links its C++ runtime statically, so what its
// operator new does not serve from its cache of small blocks reaches the heap
// through these same slots.

#include <cstdint>
#include <vector>

#include "platform/win32_api.h"

namespace chatterwick::bench {

struct HeapCalls {
    std::uint64_t allocations = 0;  // malloc, calloc, _strdup, and realloc to a size
    std::uint64_t frees = 0;        // free of a block, and realloc to size 0
};

// While one exists, the module's heap calls are counted; the slots are put
// back on destruction. At most one at a time.
class DllHeapCounter {
  public:
    explicit DllHeapCounter(HMODULE module);
    ~DllHeapCounter();
    DllHeapCounter(const DllHeapCounter&) = delete;
    DllHeapCounter& operator=(const DllHeapCounter&) = delete;

    // False when the module imports none of the counted functions.
    bool hooked() const { return !hooked_.empty(); }
    // The calls since the last reset.
    HeapCalls calls() const;
    void reset();

  private:
    struct HookedImport {
        const char* name;
        void* original;
    };
    HMODULE module_;
    std::vector<HookedImport> hooked_;
};

}  // namespace chatterwick::bench
