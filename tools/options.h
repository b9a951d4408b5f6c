#pragma once
// The command line of chatterwick-host: playing a session (the default) or
// judging a plug-in (the check subcommand).

#include <optional>
#include <string>
#include <vector>

#include "tools/check/check_options.h"
#include "tools/simulator/simulator.h"

namespace chatterwick::tool {

struct Options {
    bool help = false;
    bool version = false;
    bool printDemo = false;
    SessionOptions session;
    // Set when the check subcommand was given.
    std::optional<CheckOptions> check;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();
std::string checkUsageText();

}  // namespace chatterwick::tool
