#include <map>

#include "host/messenger_peer.h"
#include "platform/peer_api.h"

namespace chatterwick::testing {
namespace {

std::map<HWND, std::u16string> classOfWindow;
std::vector<ReceivedCopyData> received;

LRESULT CALLBACK recordCopyData(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        received.push_back({classOfWindow[window], record->dwData, record->cbData, wParam,
                            std::string(static_cast<const char*>(record->lpData), record->cbData)});
    }
    return TRUE;
}

}  // namespace

struct MessengerPeer::State {
    std::vector<HWND> windows;
};

MessengerPeer::MessengerPeer(const std::vector<std::u16string>& windowClasses) : state_(new State) {
    received.clear();
    for (const auto& windowClass : windowClasses) {
        const HWND window = platform::openWindow(windowClass.c_str(), recordCopyData);
        classOfWindow[window] = windowClass;
        state_->windows.push_back(window);
    }
}

MessengerPeer::~MessengerPeer() {
    finish();
    delete state_;
}

std::vector<ReceivedCopyData> MessengerPeer::finish() {
    for (const HWND window : state_->windows) {
        platform::closeWindow(window);
        classOfWindow.erase(window);
    }
    state_->windows.clear();
    return std::move(received);
}

}  // namespace chatterwick::testing
