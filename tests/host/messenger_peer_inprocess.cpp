// The integration test's messenger on the stand-in: the kit's recording
// windows, in the test's own process. A stuck one has stopped answering
// before the first message comes, as far as the stand-in can show it.

#include <thread>

#include "host/messenger_peer.h"
#include "platform/peer_api.h"

namespace chatterwick::testing {

struct MessengerPeer::State {
    hostkit::RecordingWindows windows;
};

MessengerPeer::MessengerPeer(const std::vector<std::u16string>& windowClasses, Answering answering)
    : state_(new State) {
    const auto open = [&] {
        for (const auto& windowClass : windowClasses) {
            const HWND window = state_->windows.open(windowClass);
            if (answering == Answering::stuckInTheStatus && window != nullptr) {
                platform::stopAnswering(window);
            }
        }
    };
    // A stuck messenger's windows belong to a thread of their own, so that
    // the windows of this thread still answer.
    if (answering == Answering::stuckInTheStatus) {
        std::thread(open).join();
    } else {
        open();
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
