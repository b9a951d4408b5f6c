/*
 * Opens windows through the platform layer, collects the WM_COPYDATA messages sent to them and
 * hands the collected list over on request. The window procedure is static, so it reaches the
 * object through activeWindows, which the constructor sets and the destructor clears. A message
 * passes from procedure to record, which appends it to received_; takeReceived pumps messages
 * first and then empties that list.
 */
#include "tools/messenger_windows.h"

#include <algorithm>

namespace chatterwick::tool {
namespace {

// What a window keeps of one message at most; a status text is a few hundred bytes.
constexpr DWORD MAX_MESSAGE_BYTES = 16 * 1024 * 1024;

MessengerWindows* activeWindows = nullptr;

}  // namespace

MessengerWindows::MessengerWindows() {
    activeWindows = this;
}

MessengerWindows::~MessengerWindows() {
    for (const auto& window : windows_) {
        platform::closeWindow(window.first);
    }
    // Cleared only after the windows are closed, so that a message arriving during the closing
    // still finds the object.
    activeWindows = nullptr;
}

bool MessengerWindows::open(std::u16string_view windowClass) {
    const std::u16string name(windowClass);
    const HWND window = platform::openWindow(name.c_str(), &MessengerWindows::procedure);
    if (window == nullptr) {
        return false;
    }
    windows_.emplace_back(window, name);
    return true;
}

bool MessengerWindows::close(std::u16string_view windowClass) {
    const auto window = std::find_if(windows_.begin(), windows_.end(), [&](const auto& entry) {
        return entry.second == windowClass;
    });
    if (window == windows_.end()) {
        return false;
    }
    platform::closeWindow(window->first);
    windows_.erase(window);
    return true;
}

std::vector<std::u16string> MessengerWindows::openClasses() const {
    std::vector<std::u16string> classes;
    for (const auto& window : windows_) {
        classes.push_back(window.second);
    }
    return classes;
}

std::vector<ReceivedMessage> MessengerWindows::takeReceived() {
    platform::pumpMessages();
    return std::exchange(received_, {});
}

LRESULT CALLBACK MessengerWindows::procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message != WM_COPYDATA || activeWindows == nullptr || lParam == 0) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        activeWindows->record(window, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    } catch (...) {
        return FALSE;  // out of memory: the message is lost, the sender goes on
    }
    return TRUE;
}

void MessengerWindows::record(HWND window, const COPYDATASTRUCT& data) {
    ReceivedMessage received;
    const auto entry = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const auto& known) { return known.first == window; });
    // open adds the entry only after openWindow has returned, so a message that arrives while the
    // window is being created finds none and keeps an empty windowClass.
    if (entry != windows_.end()) {
        received.windowClass = entry->second;
    }
    received.dwData = data.dwData;
    received.cbData = data.cbData;
    if (data.lpData != nullptr) {
        // cbData above keeps the size the sender stated, while the text is limited: of 20 MiB
        // sent, messageText is given the first 16.
        received.text = messageText(static_cast<const unsigned char*>(data.lpData),
                                    std::min(data.cbData, MAX_MESSAGE_BYTES));
    }
    received_.push_back(std::move(received));
}

}  // namespace chatterwick::tool
