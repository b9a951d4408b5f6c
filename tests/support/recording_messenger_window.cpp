/*
 * Opens windows that keep a copy of each WM_COPYDATA message sent to them, for tests to read
 * afterwards. The constructor enters the window in a map by handle, the window procedure looks it
 * up there and passes the message to record, and the destructor takes it out again.
 */
#include "support/recording_messenger_window.h"

#include <cstring>
#include <map>
#include <string>

namespace chatterwick::testing {
namespace {

// The recording windows that are open, by handle: the procedure is a plain
// function and finds its window here.
std::map<HWND, RecordingMessengerWindow*>& openRecorders() {
    static std::map<HWND, RecordingMessengerWindow*> recorders;
    return recorders;
}

// Shared by all windows, so the numbers, starting at 1, give the order of messages across windows
// too.
std::uint64_t nextSequence = 0;

}  // namespace

std::u16string ReceivedCopyData::units() const {
    // The division drops an odd last byte: 5 bytes give 2 units.
    std::u16string result(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(char16_t));
    return result;
}

std::u16string ReceivedCopyData::text() const {
    std::u16string result = units();
    // Takes off one closing zero at most; further zeros stay visible to the test.
    if (!result.empty() && result.back() == u'\0') {
        result.pop_back();
    }
    return result;
}

RecordingMessengerWindow::RecordingMessengerWindow(std::u16string_view className) {
    // A view need not end in a zero, which c_str() supplies.
    const std::u16string name(className);
    window_ = platform::openWindow(name.c_str(), procedure);
    if (window_ != nullptr) {
        openRecorders()[window_] = this;
    }
}

RecordingMessengerWindow::~RecordingMessengerWindow() {
    if (window_ != nullptr) {
        // Taken out before closing, so messages sent while the window closes no longer reach this
        // object.
        openRecorders().erase(window_);
        platform::closeWindow(window_);
    }
}

LRESULT CALLBACK RecordingMessengerWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto recorder = openRecorders().find(window);
        if (recorder != openRecorders().end()) {
            recorder->second->record(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return TRUE;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RecordingMessengerWindow::record(WPARAM wParam, const COPYDATASTRUCT* data) {
    ReceivedCopyData received;
    received.sequence = ++nextSequence;
    received.window = window_;
    received.wParam = wParam;
    // A message without a structure is still recorded, with its sequence, window and wParam.
    if (data != nullptr) {
        received.dwData = data->dwData;
        received.cbData = data->cbData;
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        if (bytes != nullptr) {
            // Copied now because the sender's data is valid only while the message is being
            // handled.
            received.bytes.assign(bytes, bytes + data->cbData);
        }
    }
    received_.push_back(std::move(received));
}

}  // namespace chatterwick::testing
