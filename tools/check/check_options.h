#pragma once
// What the check subcommand was asked to do, and its command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace chatterwick::tool {

struct CheckOptions {
    std::string pluginPath;
    std::string level = "standard";
    std::vector<std::string> include;  // check names; empty for all of the level
    std::vector<std::string> exclude;
    bool list = false;
    bool json = false;
    bool verbose = false;  // a line for every check after the verdict
    std::string language;  // "ja" or "en"; the user's when empty
    std::uint64_t seed = 1;
    // The host's patience with one export call. A host calls the exports on
    // its window's thread: after 5 seconds without handling messages the
    // system takes the window for not responding, and so does its user.
    int timeoutMs = 5000;
    std::string folder;            // the folder copied for the plug-in; its own when empty
    bool keep = false;             // the run's folder stays, and is named
    std::vector<std::string> ids;  // the plug-in's own request IDs
    std::string sessionFile;       // a session of the simulator, played as one check
    std::string sessionName;       // for a child: that file as the user named it
    std::string junitFile;         // the run as JUnit XML; "-" for standard output
    std::string recordFolder;      // where each failing check's session is written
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
        if (!sessionName.empty()) {
            arguments.insert(arguments.end(), {"--session-name", sessionName});
        }
        return arguments;
    }
};

// Declares the subcommand's options on its command line, into options.
void declareCheckOptions(CLI::App& app, CheckOptions& options);

// Throws a UsageError when the options name nothing to judge.
void requirePlugin(const CheckOptions& options);

std::string checkUsageText();

}  // namespace chatterwick::tool
