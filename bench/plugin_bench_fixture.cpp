/*
 * Brings the plug-in up and down around one benchmark run, and sends a trial request whose answer
 * decides whether timing may start.
 */
#include "plugin_bench_fixture.h"

#include <string>

#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

namespace chatterwick::bench {

LoadedPlugin::LoadedPlugin(int messengerWindows) {
    loadPlugin(nullptr, 0);  // the directory plays no part in a request
    for (int i = 0; i < messengerWindows; ++i) {
        // The call comes first, so that it runs even after an earlier failure; one null result
        // keeps the flag false for good.
        windowsOpen_ = messenger_.open(hostkit::MESSENGER_CLASS) != nullptr && windowsOpen_;
    }
}

LoadedPlugin::~LoadedPlugin() {
    unloadPlugin();
}

bool LoadedPlugin::ready() const {
    return windowsOpen_ && currentContext() != nullptr;
}

bool answersWith(benchmark::State& state, std::string_view request,
                 std::string_view expectedStatusLine) {
    const std::string answer = processRequest(std::string(request));
    if (answer.starts_with(expectedStatusLine)) {
        return true;
    }
    const std::string message = "unexpected answer: " + answer.substr(0, 40);
    state.SkipWithError(message.c_str());
    return false;
}

}  // namespace chatterwick::bench
