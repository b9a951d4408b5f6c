// The plug-in's import of OutputDebugStringW pointed at the store.

#include "hostkit/debug_output.h"
#include "hostkit/import_slots_windows.h"

namespace chatterwick::hostkit {
namespace {

void WINAPI caught(LPCWSTR text) {
    if (text != nullptr) {
        try {
            detail::keepDebugOutput(reinterpret_cast<const char16_t*>(text));
        } catch (...) {
            // Without room the text is lost, as a debugger that is too slow loses it.
        }
    }
}

}  // namespace

void catchDebugOutput(const PluginLibrary& library) {
    redirectImport(static_cast<HMODULE>(library.nativeHandle()), "kernel32.dll",
                   "OutputDebugStringW", reinterpret_cast<void*>(&caught));
}

}  // namespace chatterwick::hostkit
