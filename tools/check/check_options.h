#pragma once
// What the check subcommand was asked to do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chatterwick::tool {

struct CheckOptions {
    std::string pluginPath;
    std::string level = "standard";
    std::vector<std::string> include;  // check names; empty for all of the level
    std::vector<std::string> exclude;
    bool list = false;
    bool json = false;
    std::uint64_t seed = 1;
    int timeoutMs = 5000;
    // Set in the child process that runs one check for its parent: the
    // check, the channel to tell on and the token that marks its lines.
    std::optional<std::string> childCheck;
    std::optional<std::string> childChannel;
    std::string token;
};

}  // namespace chatterwick::tool
