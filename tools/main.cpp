// chatterwick-host: a host simulator for PLUGIN/2.0 plug-ins.

#include <string>
#include <vector>

#include "tools/common/console_io.h"
#include "tools/tool_main.h"

int main(int argc, char** argv) {
    using namespace chatterwick::tool;
    const ToolIo io = ownConsoleIo();
    const int status =
        runTool(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), io);
    io.out.flush();
    io.err.flush();
    return status;
}
