// The integration test's messenger on the stand-in: the kit's recording
// windows, in the test's own process. A stuck one has stopped answering
// before the first message comes, as far as the stand-in can show it; a slow
// one takes its time on the stand-in's clock, which the test moves on instead
// of sleeping.

#include <thread>

#include "host/messenger_peer.h"
#include "platform/peer_api.h"

namespace chatterwick::testing {
namespace {

constexpr DWORD SLOW_MS = 1500;

}  // namespace

struct MessengerPeer::State {
    hostkit::RecordingWindows windows;
};

MessengerPeer::MessengerPeer(const std::vector<std::u16string>& windowClasses, Answering answering)
    : state_(new State) {
    const auto open = [&] {
        for (const auto& windowClass : windowClasses) {
            const HWND window = state_->windows.open(windowClass);
            if (window == nullptr) {
                continue;
            }
            switch (answering) {
                case Answering::always:
                    break;
                case Answering::stuckInTheStatus:
                    platform::stopAnswering(window);
                    break;
                case Answering::slow:
                    platform::spendTimeHandling(window, SLOW_MS, platform::EVERY_MESSAGE);
                    break;
                case Answering::slowAtFirst:
                    platform::spendTimeHandling(window, SLOW_MS, 2);
                    break;
            }
        }
    };
    // A messenger that does not always answer has its windows on a thread of
    // their own, so that the windows of this thread still answer at once.
    if (answering == Answering::always) {
        open();
    } else {
        std::thread(open).join();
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

void letTimePass(DWORD milliseconds) {
    platform::advanceTickCount(milliseconds);
}

}  // namespace chatterwick::testing
