#pragma once
// Messenger windows for the integration test, and what they received. On
// Linux they live in the test's own process, on the stand-in's window table;
// on Windows they live in a second process, as the real messenger does.

#include <string>
#include <vector>

#include "hostkit/recording_windows.h"

namespace chatterwick::testing {

using hostkit::CopyData;

class MessengerPeer {
  public:
    // Opens one top-level window of each class.
    explicit MessengerPeer(const std::vector<std::u16string>& windowClasses);
    ~MessengerPeer();
    MessengerPeer(const MessengerPeer&) = delete;
    MessengerPeer& operator=(const MessengerPeer&) = delete;

    // Closes the windows and returns every WM_COPYDATA they received, in order.
    std::vector<CopyData> finish();

  private:
    struct State;
    State* state_;
};

}  // namespace chatterwick::testing
