/*
 * Answers the terminal questions with isatty on the standard descriptors; prepareConsole changes
 * nothing.
 */
#include <unistd.h>

#include "tools/common/terminal.h"

namespace chatterwick::tool {

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}
bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
void prepareConsole() {}

}  // namespace chatterwick::tool
