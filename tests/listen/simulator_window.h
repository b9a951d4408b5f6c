#pragma once
// What the host simulator's own messenger window shows for a session: each
// status message's on/off flag and text, read from its readable report.

#include <string>
#include <vector>

namespace chatterwick::testing {

struct Shown {
    bool on = false;
    std::string text;  // UTF-8

    friend bool operator==(const Shown&, const Shown&) = default;
};

// The report's "messenger CLASS  PLUGIN / CATEGORY / on  "TEXT"" lines.
std::vector<Shown> simulatorWindowShows(const std::string& report);

// The listener's readable lines, "on: TEXT" or "off: TEXT".
std::vector<Shown> listenerShows(const std::string& output);

}  // namespace chatterwick::testing
