#pragma once
// What the memory watch needs of each platform: sending the plug-in's calls
// of GlobalAlloc and GlobalFree to the two replacements below.

#include <string>

#include "hostkit/plugin_library.h"
#include "platform/win32_api.h"

namespace chatterwick::hostkit {

using GlobalAllocFunction = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFunction = HGLOBAL(WINAPI*)(HGLOBAL);

struct RealMemoryFunctions {
    GlobalAllocFunction globalAlloc = nullptr;
    GlobalFreeFunction globalFree = nullptr;
};

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block);

// Redirects the library's calls to the replacements and stores the real
// functions; the empty text, or why it cannot.
std::string redirectGlobalMemory(const PluginLibrary& library, RealMemoryFunctions& real);

}  // namespace chatterwick::hostkit
