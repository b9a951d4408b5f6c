#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "tools/common/terminal.h"

namespace chatterwick::tool {

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}
bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
void prepareConsole() {}

bool userReadsJapanese() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* const value = std::getenv(variable);
        if (value != nullptr && *value != 0) {
            return std::string_view(value).starts_with("ja");
        }
    }
    return false;
}

}  // namespace chatterwick::tool
