// The integration test's messenger on the stand-in: the kit's recording
// windows, in the test's own process.

#include "host/messenger_peer.h"

namespace chatterwick::testing {

struct MessengerPeer::State {
    hostkit::RecordingWindows windows;
};

MessengerPeer::MessengerPeer(const std::vector<std::u16string>& windowClasses) : state_(new State) {
    for (const auto& windowClass : windowClasses) {
        state_->windows.open(windowClass);
    }
}

MessengerPeer::~MessengerPeer() {
    finish();
    delete state_;
}

std::vector<CopyData> MessengerPeer::finish() {
    state_->windows.closeAll();
    std::vector<CopyData> received;
    for (hostkit::CopyDataRecord& record : state_->windows.take()) {
        received.push_back(std::move(record));
    }
    return received;
}

}  // namespace chatterwick::testing
