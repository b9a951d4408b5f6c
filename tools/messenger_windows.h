#pragma once
// The messenger's side, in this process: top-level windows of chosen classes
// that keep every WM_COPYDATA they receive until the tool shows it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/peer_api.h"
#include "tools/status_message.h"

namespace chatterwick::tool {

// At most one exists at a time: the window procedure finds it through a
// process-wide pointer.
class MessengerWindows {
  public:
    MessengerWindows();
    ~MessengerWindows();
    MessengerWindows(const MessengerWindows&) = delete;
    MessengerWindows& operator=(const MessengerWindows&) = delete;

    bool open(std::u16string_view windowClass);
    // Closes the earliest opened window of the class; false when none is open.
    bool close(std::u16string_view windowClass);
    // The classes of the open windows, oldest first.
    std::vector<std::u16string> openClasses() const;

    // What arrived since the last call, in order of arrival.
    std::vector<ReceivedMessage> takeReceived();

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void record(HWND window, const COPYDATASTRUCT& data);

    std::vector<std::pair<HWND, std::u16string>> windows_;
    std::vector<ReceivedMessage> received_;
};

}  // namespace chatterwick::tool
