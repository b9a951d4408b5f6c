#pragma once
// The command line of chatterwick-host.

#include <optional>
#include <string>
#include <vector>

namespace chatterwick::tool {

enum class ColourChoice { Auto, Always, Never };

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
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace chatterwick::tool
