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
    std::vector<std::string> ids;  // the plug-in's own request IDs
    std::string sessionFile;       // a session of the simulator, played as one check
    // Set in the child process that runs one check for its parent: the
    // check, the channel to tell on and the token that marks its lines.
    std::optional<std::string> childCheck;
    std::optional<std::string> childChannel;
    std::string token;

    // What the child of one check needs besides the check's name, the seed
    // and the plug-in.
    std::vector<std::string> forChild() const {
        std::vector<std::string> arguments;
        for (const std::string& id : ids) {
            arguments.insert(arguments.end(), {"--id", id});
        }
        if (!sessionFile.empty()) {
            arguments.insert(arguments.end(), {"--session", sessionFile});
        }
        return arguments;
    }
};

}  // namespace chatterwick::tool
