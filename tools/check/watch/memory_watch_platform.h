#pragma once
// What the memory watch needs of each platform: sending the plug-in's calls
// of the global memory functions to the replacements below, pages that can
// be made accessible and inaccessible, and a look at access faults.

#include <cstddef>
#include <string>

#include "hostkit/plugin_library.h"
#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace chatterwick::tool {

// The platform's own functions, which the replacements call for blocks that
// are not the watch's.
using RealMemoryFunctions = platform::GlobalMemoryFunctions;

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block);
HGLOBAL WINAPI watchedGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
SIZE_T WINAPI watchedGlobalSize(HGLOBAL block);
LPVOID WINAPI watchedGlobalLock(HGLOBAL block);
BOOL WINAPI watchedGlobalUnlock(HGLOBAL block);
HGLOBAL WINAPI watchedGlobalHandle(const void* address);
UINT WINAPI watchedGlobalFlags(HGLOBAL block);

// The replacements in the order of RealMemoryFunctions, with their names.
struct Replacement {
    const char* name;
    void* function;
};
inline constexpr std::size_t REPLACED_COUNT = 8;
const Replacement* replacements();

struct Redirection {
    std::string error;          // why nothing can be watched; empty when the calls are
    std::string partlyBecause;  // what is left unwatched; empty when nothing is
};

// Before the library is opened: where the platform lets the calls be taken
// from the start (the stand-in, for every caller), they are, so that blocks
// taken while the library is being opened are known too.
void redirectBeforeOpening(RealMemoryFunctions& real);
// Redirects the opened library's calls to the replacements and stores the
// real functions.
Redirection redirectGlobalMemory(const hostkit::PluginLibrary& library, RealMemoryFunctions& real);
// Whether the platform itself knows the handle as one of its global blocks
// (one the plug-in took before its calls could be redirected).
bool platformKnowsBlock(const RealMemoryFunctions& real, HGLOBAL block);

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
