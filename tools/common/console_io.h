#pragma once
// The streams and facts of a program run from a console: what both programs'
// main() hand to the code behind them, once the console is prepared.

#include <iostream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "tools/common/own_output.h"
#include "tools/common/terminal.h"
#include "tools/common/tool_io.h"
#include "tools/common/utf8.h"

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

// The arguments after the program's name, as UTF-8. On Windows they come
// from the wide command line (wmain), so that a path or a text in any script
// reaches the program whole, whatever the console's code page; every path
// goes back to UTF-16 for the system's calls (hostkit::pathFromText).
#ifdef _WIN32
inline std::vector<std::string> argumentsOf(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(encodeUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    return arguments;
}
#else
inline std::vector<std::string> argumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
#endif

}  // namespace chatterwick::tool
