// chatterwick-host: a host simulator for PLUGIN/2.0 plug-ins.

#include "tools/common/console_io.h"
#include "tools/tool_main.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    using namespace chatterwick::tool;
    const ToolIo io = ownConsoleIo();
    const int status = runTool(argumentsOf(argc, argv), io);
    io.out.flush();
    io.err.flush();
    return status;
}
