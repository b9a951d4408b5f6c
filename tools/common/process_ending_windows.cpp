/*
 * Words a Windows exit code: describeExitCode formats into the caller's buffer, and exitCodeEnding
 * wraps it for callers that may allocate.
 */
#include <cstdio>

#include "tools/common/process_ending.h"

namespace chatterwick::tool {
namespace {

// The text brings its own leading comma, so an unlisted code leaves just the number.
const char* exceptionName(unsigned long code) {
    switch (code) {
        case 0xC0000005:
            return ", access violation";
        case 0xC00000FD:
            return ", stack overflow";
        case 0xC0000094:
            return ", integer division by zero";
        case 0xC000001D:
            return ", illegal instruction";
        case 0xC0000409:
            return ", stack buffer overrun";
        case 0xC0000374:
            return ", heap corruption";
        case 0x80000003:
            return ", breakpoint";
        default:
            return "";
    }
}

}  // namespace

void describeExitCode(unsigned long code, char* text, std::size_t size) {
    if (code == 0) {
        // Written without a look at size, so the buffer must hold at least one byte.
        text[0] = '\0';
    } else if (code >= 0x80000000u) {
        std::snprintf(text, size, "exception 0x%08lx%s", code, exceptionName(code));
    } else {
        // The C runtime's abort ends the process with status 3.
        std::snprintf(text, size, "exit status %lu%s", code, code == 3 ? ", as from abort" : "");
    }
}

std::string exitCodeEnding(unsigned long code) {
    // The longest text, for 0xC0000094, takes 46 characters and the terminator.
    char text[64];
    describeExitCode(code, text, sizeof text);
    return text;
}

}  // namespace chatterwick::tool
