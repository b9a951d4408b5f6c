#pragma once
// The streams and facts of a program run from a console: what both programs'
// main() hand to the code behind them, once the console is prepared.

#include <iostream>

#include "hostkit/plugin_library.h"
#include "tools/common/own_output.h"
#include "tools/common/terminal.h"
#include "tools/common/tool_io.h"

namespace chatterwick::tool {

inline ToolIo consoleIo() {
    prepareConsole();
    return {std::cin,
            std::cout,
            std::cerr,
            standardInputIsTerminal(),
            standardOutputIsTerminal(),
            hostkit::executableDirectory()};
}

// The same, for a program that opens plug-ins: it writes on descriptors of
// its own, taken here before any plug-in is opened (flush them before the
// end: they are never destroyed).
inline ToolIo ownConsoleIo() {
    prepareConsole();
    return {std::cin,
            ownOutput(),
            ownErrors(),
            standardInputIsTerminal(),
            standardOutputIsTerminal(),
            hostkit::executableDirectory()};
}

}  // namespace chatterwick::tool
