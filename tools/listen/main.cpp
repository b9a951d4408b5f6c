// chatterwick-listen: the messenger's side of Chatterwick, as a console program.

#include <string>
#include <vector>

#include "tools/common/console_io.h"
#include "tools/listen/listener.h"

namespace {

int runWith(const std::vector<std::string>& arguments) {
    const chatterwick::tool::ToolIo io = chatterwick::tool::consoleIo();
    return chatterwick::listen::runListener(arguments, io);
}

}  // namespace

#ifdef _WIN32
#include "tools/common/utf8.h"

// The wide command line, so that a format, a text or a path in any script
// reaches the program whole, whatever the console's code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(
            chatterwick::tool::encodeUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    return runWith(arguments);
}
#else
int main(int argc, char** argv) {
    return runWith(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
