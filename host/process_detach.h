#pragma once
// The library's process-detach path: a plug-in that the host never unloaded
// is ended, switched-off status included, when the library is released or
// the process ends.

namespace chatterwick {

// Called by every load. On Windows DllMain is the path and this does nothing.
// Elsewhere the first call sets the path up; being made after everything that
// existed by then (the plug-in's statics, the objects its first load hook
// made, currentContext() itself), it runs before any of them is destroyed.
void armProcessDetach();

}  // namespace chatterwick
