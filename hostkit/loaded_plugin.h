#pragma once
// A plug-in library opened and loaded as the host does it, with recording
// messenger windows opened before load: what a test needs in one line.
//
//   hostkit::LoadedPlugin plugin(path);
//   plugin.ask("GET PLUGIN/2.0\r\nID: version\r\n\r\n");
//   plugin.messenger().received();

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/plugin_calls.h"
#include "hostkit/plugin_library.h"
#include "hostkit/recording_windows.h"

namespace chatterwick::hostkit {

class LoadedPlugin {
  public:
    // directory: the bytes of load's block; nullopt for a null block.
    explicit LoadedPlugin(std::filesystem::path library,
                          std::optional<std::string> directory = std::nullopt,
                          const std::vector<std::u16string>& windowClasses = {
                              std::u16string(MESSENGER_CLASS)});

    // Empty when the library was opened, has its exports and load returned 1;
    // otherwise what went wrong.
    const std::string& error() const { return error_; }
    bool ready() const { return error_.empty(); }

    // The answer's bytes; nullopt when the plug-in returned no block.
    std::optional<std::string> ask(std::string_view requestBytes) const;
    BOOL unload() const { return library_.unload(); }
    // Releases the library without unload, as a host that ends abruptly does.
    void release() { library_.close(); }

    PluginLibrary& library() { return library_; }
    RecordingWindows& messenger() { return messenger_; }

  private:
    RecordingWindows messenger_;
    PluginLibrary library_;
    std::string error_;
};

}  // namespace chatterwick::hostkit
