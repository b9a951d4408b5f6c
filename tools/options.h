#pragma once
// The command line of chatterwick-host: playing a session (the default) or
// judging a plug-in (the check subcommand).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chatterwick::tool {

enum class ColourChoice { Auto, Always, Never };

struct CheckOptions {
    std::string pluginPath;
    std::string level = "standard";
    std::vector<std::string> include;  // check names; empty for all of the level
    std::vector<std::string> exclude;
    bool list = false;
    bool json = false;
    std::uint64_t seed = 1;
    int timeoutMs = 5000;
    // Set in the child process that runs one check for its parent.
    std::optional<std::string> childCheck;
};

struct Options {
    bool help = false;
    bool version = false;
    bool printDemo = false;
    bool json = false;
    ColourChoice colour = ColourChoice::Auto;
    std::optional<std::string> pluginPath;
    // Opened before the session, in this order.
    std::vector<std::u16string> windowClasses{u"MsnMsgrUIManager"};
    bool unloadAtEnd = true;
    // A file, "-" for standard input, or nothing for the demo.
    std::optional<std::string> session;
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
