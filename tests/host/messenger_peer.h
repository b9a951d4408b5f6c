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
    enum class Answering {
        always,
        // The messenger's thread gets stuck in the first status message it
        // is sent (on Windows it sleeps inside WM_COPYDATA, for 15 seconds
        // each time), and answers no other message meanwhile.
        stuckInTheStatus,
        // It handles every status message, but spends 1.5 seconds in each
        // (the platform never takes it for hung): on Windows it sleeps, on
        // the stand-in it takes that long on the stand-in's clock.
        slow,
        // Slow so for its first two status messages, quick afterwards.
        slowAtFirst,
    };

    // Opens one top-level window of each class.
    explicit MessengerPeer(const std::vector<std::u16string>& windowClasses,
                           Answering answering = Answering::always);
    ~MessengerPeer();
    MessengerPeer(const MessengerPeer&) = delete;
    MessengerPeer& operator=(const MessengerPeer&) = delete;

    // Closes the windows (a messenger that is not always answering is ended
    // at once) and returns every WM_COPYDATA they received, in order.
    std::vector<CopyData> finish();

  private:
    struct State;
    State* state_;
};

// Lets that much time pass between two calls of the host: on Windows it
// sleeps, on the stand-in it moves the tick count on.
void letTimePass(DWORD milliseconds);

}  // namespace chatterwick::testing
