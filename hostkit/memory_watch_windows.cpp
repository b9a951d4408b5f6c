// The memory watch on Windows: the plug-in's import table entries for
// KERNEL32's GlobalAlloc and GlobalFree are pointed at the replacements.

#include "hostkit/import_slots_windows.h"
#include "hostkit/memory_watch_platform.h"

namespace chatterwick::hostkit {

std::string redirectGlobalMemory(const PluginLibrary& library, RealMemoryFunctions& real) {
    const auto module = static_cast<HMODULE>(library.nativeHandle());
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    real.globalAlloc = reinterpret_cast<GlobalAllocFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalAlloc")));
    real.globalFree = reinterpret_cast<GlobalFreeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalFree")));
    // A plug-in that imports only one of the two still has every call of it
    // watched: a block it returns without GlobalAlloc is then no block of it.
    const bool allocates = redirectImport(module, "kernel32.dll", "GlobalAlloc",
                                          reinterpret_cast<void*>(&watchedGlobalAlloc));
    const bool frees = redirectImport(module, "kernel32.dll", "GlobalFree",
                                      reinterpret_cast<void*>(&watchedGlobalFree));
    if (!allocates && !frees) {
        return "the plug-in imports neither GlobalAlloc nor GlobalFree from KERNEL32, so its "
               "blocks cannot be watched on Windows";
    }
    return {};
}

}  // namespace chatterwick::hostkit
