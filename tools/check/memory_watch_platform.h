#pragma once
// What the memory watch needs of each platform: sending the plug-in's calls
// of GlobalAlloc and GlobalFree to the two replacements below, pages that
// can be made accessible and inaccessible, and a look at access faults.

#include <cstddef>
#include <string>

#include "hostkit/plugin_library.h"
#include "platform/win32_api.h"

namespace chatterwick::tool {

using GlobalAllocFunction = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFunction = HGLOBAL(WINAPI*)(HGLOBAL);

struct RealMemoryFunctions {
    GlobalAllocFunction globalAlloc = nullptr;
    GlobalFreeFunction globalFree = nullptr;
};

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block);

struct Redirection {
    std::string error;          // why nothing can be watched; empty when the calls are
    std::string partlyBecause;  // what is left unwatched; empty when nothing is
};

// Redirects the library's calls to the replacements and stores the real functions.
Redirection redirectGlobalMemory(const hostkit::PluginLibrary& library, RealMemoryFunctions& real);

std::size_t pageSize();
// Address room of the given size (a multiple of the page size), inaccessible
// until allowed; null when there is none.
char* reservePages(std::size_t bytes);
bool allowPages(char* at, std::size_t bytes);
// Inaccessible again, the memory given back but the addresses kept.
void forbidPages(char* at, std::size_t bytes);

// From now on an access fault calls `observe` with the address and whether
// it was a write (when the platform says), then goes on as it would have.
void observeAccessFaults(void (*observe)(const void* address, int isWrite));

}  // namespace chatterwick::tool
