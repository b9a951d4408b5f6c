#pragma once
// Plays the steps of a session against the plug-in, as the host would, and
// reports each step followed by the messenger messages it caused.

#include <optional>
#include <string>

#include "hostkit/plugin_library.h"
#include "hostkit/recording_windows.h"
#include "tools/common/session.h"
#include "tools/simulator/report.h"

namespace chatterwick::tool {

class SessionRunner {
  public:
    // unloadAtEnd: finish() calls unload on a plug-in still loaded; otherwise
    // it releases the library without unload.
    SessionRunner(hostkit::PluginLibrary& library, hostkit::RecordingWindows& windows,
                  Report& report, bool unloadAtEnd)
        : library_(library), windows_(windows), report_(report), unloadAtEnd_(unloadAtEnd) {}

    struct Played {
        std::string error;  // why the step failed: the session should stop then
        std::string unmet;  // the words of an expectation not met: it goes on
    };
    Played run(const Step& step);
    // Ends the plug-in's life (unload or release), then releases the library
    // and closes the windows.
    void finish();

  private:
    std::string ensureOpen();
    void showMessages();
    std::string judged(const Step& step);

    hostkit::PluginLibrary& library_;
    hostkit::RecordingWindows& windows_;
    Report& report_;
    bool unloadAtEnd_;
    bool loaded_ = false;  // load was called since the last unload or release
    StepGave gave_;        // by the last step that was no expectation
};

}  // namespace chatterwick::tool
