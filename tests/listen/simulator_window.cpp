/*
 * Turns two kinds of text output into the same Shown list, so the two can be compared with ==.
 * Both readers work line by line and drop a trailing carriage return, but the first skips lines it
 * does not recognise while the second keeps them.
 */
#include "simulator_window.h"

#include <sstream>

namespace chatterwick::testing {

std::vector<Shown> simulatorWindowShows(const std::string& report) {
    std::vector<Shown> shown;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.starts_with("  messenger ")) {
            continue;
        }
        for (const bool on : {true, false}) {
            const std::string flag = on ? " / on  \"" : " / off  \"";
            const std::size_t at = line.find(flag);
            if (at != std::string::npos && line.ends_with("\"")) {
                // The text ends before the line's last character, not at the next quote, so quotes
                // inside it survive.
                const std::size_t start = at + flag.size();
                shown.push_back({on, line.substr(start, line.size() - 1 - start)});
            }
        }
    }
    return shown;
}

std::vector<Shown> listenerShows(const std::string& output) {
    std::vector<Shown> shown;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("on: ")) {
            shown.push_back({true, line.substr(4)});
        } else if (line.starts_with("off: ")) {
            shown.push_back({false, line.substr(5)});
        } else {
            // Even an empty line lands here, so stray output breaks a comparison instead of
            // vanishing.
            shown.push_back({false, "(not a listener's line) " + line});
        }
    }
    return shown;
}

}  // namespace chatterwick::testing
