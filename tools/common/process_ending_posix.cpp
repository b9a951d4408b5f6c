/*
 * Joins a signal's number with strsignal's text, copied into the returned string.
 */
#include <cstring>

#include "tools/common/process_ending.h"

namespace chatterwick::tool {

std::string signalEnding(int signal) {
    return "signal " + std::to_string(signal) + ", " + strsignal(signal);
}

}  // namespace chatterwick::tool
