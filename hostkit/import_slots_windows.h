#pragma once
// A loaded module's import slots, pointed elsewhere: how the host's side
// watches what a plug-in calls of the platform and of its C runtime.

#include "platform/win32_api.h"

namespace chatterwick::hostkit {

// Points the module's import of `name` from `library` (a DLL name such as
// "kernel32.dll", letter case ignored) at `replacement`; the address the slot
// held before, or null when the module does not import it by that name.
void* redirectImport(HMODULE module, const char* library, const char* name, void* replacement);

// Points every import slot of the module that holds `original`, whatever
// the name or ordinal it was imported by and whether it was bound at load
// or by a delay-load stub since, at `replacement`; how many it pointed.
int redirectSlotsHolding(HMODULE module, const void* original, void* replacement);

}  // namespace chatterwick::hostkit
