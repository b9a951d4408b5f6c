#pragma once
// Messenger windows for the integration test, and what they received. On
// Linux they live in the test's own process, on the stand-in's window table;
// on Windows they live in a second process, as the real messenger does.

#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace chatterwick::testing {

struct ReceivedCopyData {
    std::u16string windowClass;
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    WPARAM wParam = 0;
    std::string bytes;  // the cbData bytes the record pointed to

    friend bool operator==(const ReceivedCopyData&, const ReceivedCopyData&) = default;
};

class MessengerPeer {
  public:
    // Opens one top-level window of each class.
    explicit MessengerPeer(const std::vector<std::u16string>& windowClasses);
    ~MessengerPeer();
    MessengerPeer(const MessengerPeer&) = delete;
    MessengerPeer& operator=(const MessengerPeer&) = delete;

    // Closes the windows and returns every WM_COPYDATA they received, in order.
    std::vector<ReceivedCopyData> finish();

  private:
    struct State;
    State* state_;
};

}  // namespace chatterwick::testing
