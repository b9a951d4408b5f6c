#include "plugin_bench_fixture.h"

#include <string>

#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

namespace chatterwick::bench {
namespace {

constexpr char16_t MESSENGER_CLASS[] = u"MsnMsgrUIManager";

std::uint64_t receivedCount = 0;

// A messenger that reads what it is sent, as the real one copies it out.
LRESULT CALLBACK messengerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* units = static_cast<const char16_t*>(record->lpData);
    benchmark::DoNotOptimize(units[record->cbData / sizeof(char16_t) - 1]);
    ++receivedCount;
    return TRUE;
}

}  // namespace

LoadedPlugin::LoadedPlugin(int messengerWindows) {
    loadPlugin(nullptr, 0);  // the directory plays no part in a request
    for (int i = 0; i < messengerWindows; ++i) {
        windows_.push_back(platform::openWindow(MESSENGER_CLASS, messengerProcedure));
    }
}

LoadedPlugin::~LoadedPlugin() {
    unloadPlugin();
    for (const HWND window : windows_) {
        platform::closeWindow(window);
    }
}

bool LoadedPlugin::ready() const {
    for (const HWND window : windows_) {
        if (window == nullptr) {
            return false;
        }
    }
    return currentContext() != nullptr;
}

std::uint64_t LoadedPlugin::messagesReceived() {
    return receivedCount;
}

bool answersWith(benchmark::State& state, std::string_view request,
                 std::string_view expectedStatusLine) {
    const std::string answer = processRequest(request);
    if (answer.starts_with(expectedStatusLine)) {
        return true;
    }
    const std::string message = "unexpected answer: " + answer.substr(0, 40);
    state.SkipWithError(message.c_str());
    return false;
}

}  // namespace chatterwick::bench
