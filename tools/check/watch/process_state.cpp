// What the readers of the process's state on each platform share.

#include <cstdio>

#include "tools/check/watch/process_state.h"

namespace chatterwick::tool {

namespace {
constexpr std::size_t SHOWN = 120;  // of a value, in a message
}

std::string shortenedValue(std::string text) {
    if (text.size() > SHOWN) {
        text.resize(SHOWN);
        text += "...";
    }
    return text;
}

bool listedWithProcesses(const std::string& name) {
    return name.starts_with(STARTED_PROCESS) || name.starts_with(LEFT_WINDOW);
}

bool isStandardStream(const std::string& name) {
    return name == "standard input" || name == "standard output" || name == "standard error";
}

std::string addressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

}  // namespace chatterwick::tool
