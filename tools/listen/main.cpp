// chatterwick-listen: the messenger's side of Chatterwick, as a console program.

#include "tools/common/console_io.h"
#include "tools/listen/listener.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    using namespace chatterwick::tool;
    return chatterwick::listen::runListener(argumentsOf(argc, argv), consoleIo());
}
