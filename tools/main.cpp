// chatterwick-host: a host simulator for PLUGIN/2.0 plug-ins.

#include <iostream>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "tools/common/terminal.h"
#include "tools/tool_main.h"

int main(int argc, char** argv) {
    using namespace chatterwick::tool;
    prepareConsole();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ToolIo io{std::cin,
                    std::cout,
                    std::cerr,
                    standardInputIsTerminal(),
                    standardOutputIsTerminal(),
                    chatterwick::hostkit::executableDirectory()};
    return runTool(arguments, io);
}
