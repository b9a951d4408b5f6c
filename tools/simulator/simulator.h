#pragma once
// The host simulator: plays a session (a file, standard input, a prompt or
// the built-in demo) against a plug-in, with the messenger's windows open.

#include <optional>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"

namespace chatterwick::tool {

enum class ColourChoice { Auto, Always, Never };

struct SessionOptions {
    bool json = false;
    ColourChoice colour = ColourChoice::Auto;
    std::optional<std::string> pluginPath;
    // Opened before the session, in this order.
    std::vector<std::u16string> windowClasses{u"MsnMsgrUIManager"};
    bool unloadAtEnd = true;
    // A file, "-" for standard input, or nothing for the demo.
    std::optional<std::string> session;
};

// The exit status: 0 when every step was played and every expectation met,
// EXIT_FAILED when one was not, a step failed or the plug-in cannot be
// opened, EXIT_USAGE for a session that cannot be read or parsed.
int runSession(const SessionOptions& options, const ToolIo& io);

}  // namespace chatterwick::tool
