#pragma once
// chatterwick-host check: runs the battery against a plug-in, each check in
// a child process of its own, and prints the verdict.

#include "tools/check/check_options.h"
#include "tools/common/tool_io.h"

namespace chatterwick::tool {

// The exit status: 0 when nothing failed, 1 when a check failed, 2 for a
// usage error.
int runChecks(const CheckOptions& options, const ToolIo& io);

}  // namespace chatterwick::tool
