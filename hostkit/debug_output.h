#pragma once
// What a plug-in writes to the platform's debug output (OutputDebugStringW),
// caught as a debugger would, for the host simulator: among it the
// framework's reports of the failures it answered (protocol/failure_report.h).

#include <string>
#include <vector>

#include "hostkit/plugin_library.h"

namespace chatterwick::hostkit {

// From now on the open library's debug output is kept; again after each open.
void catchDebugOutput(const PluginLibrary& library);

// The texts kept since the last call, in the order they were written.
std::vector<std::u16string> takeDebugOutput();

namespace detail {
void keepDebugOutput(const char16_t* text);
}

}  // namespace chatterwick::hostkit
