#pragma once
// chatterwick-listen behind main(): the messenger's window, its message loop
// and the output, with the streams passed in so that tests can run the
// listener in their own process.

#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/listen/listen_options.h"

namespace chatterwick::listen {

// The arguments after the program's name, in UTF-8; returns the exit status.
int runListener(const std::vector<std::string>& arguments, const tool::ToolIo& io);

// Listens with the options until it is told to end; returns the exit status.
int listen(const ListenOptions& options, const tool::ToolIo& io);

}  // namespace chatterwick::listen
