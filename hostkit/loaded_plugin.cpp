// A loaded plug-in with recording messenger windows beside it.

#include "hostkit/loaded_plugin.h"

namespace chatterwick::hostkit {

// Runs the steps in the order they depend on each other, with the windows first so that the
// plug-in's load can already find them. The first failure leaves its text in error_ and skips the
// rest, so ready() is true only when every step succeeded.
LoadedPlugin::LoadedPlugin(std::filesystem::path library, std::optional<std::string> directory,
                           const std::vector<std::u16string>& windowClasses)
    : library_(std::move(library)) {
    for (const std::u16string& windowClass : windowClasses) {
        if (messenger_.open(windowClass) == nullptr) {
            error_ = "cannot open a messenger window of class " + pathText(windowClass);
            return;
        }
    }
    if (error_ = library_.open(); !error_.empty()) {
        return;
    }
    const LoadAnswer loaded = callLoad(library_, directory);
    if (loaded.result != TRUE) {
        error_ = "load did not return 1";
    }
}

std::optional<std::string> LoadedPlugin::ask(std::string_view requestBytes) const {
    return callRequest(library_, std::string(requestBytes)).response;
}

}  // namespace chatterwick::hostkit
