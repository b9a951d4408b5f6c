#pragma once
// The whole of chatterwick-host behind main(), with its streams passed in so
// that tests can run the program in their own process.

#include <string>
#include <vector>

#include "tools/common/tool_io.h"

namespace chatterwick::tool {

// The arguments after the program's name; returns the exit status.
int runTool(const std::vector<std::string>& arguments, const ToolIo& io);

}  // namespace chatterwick::tool
