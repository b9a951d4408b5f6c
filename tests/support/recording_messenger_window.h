#pragma once
// A messenger window for tests, on either platform: a top-level window of a
// given class that records every WM_COPYDATA it receives, exactly as sent.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/peer_api.h"

namespace chatterwick::testing {

inline constexpr std::u16string_view MESSENGER_CLASS = u"MsnMsgrUIManager";

struct ReceivedCopyData {
    // Counts every WM_COPYDATA received by any recording window of the
    // process, so records of different windows can be put in order.
    std::uint64_t sequence = 0;
    HWND window = nullptr;
    WPARAM wParam = 0;
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    std::vector<unsigned char> bytes;  // the cbData bytes that lpData pointed to

    // The bytes as UTF-16 units, the terminating U+0000 included.
    std::u16string units() const;
    // The units before the terminating U+0000 (all units when there is none).
    std::u16string text() const;
};

class RecordingMessengerWindow {
  public:
    explicit RecordingMessengerWindow(std::u16string_view className = MESSENGER_CLASS);
    ~RecordingMessengerWindow();
    RecordingMessengerWindow(const RecordingMessengerWindow&) = delete;
    RecordingMessengerWindow& operator=(const RecordingMessengerWindow&) = delete;

    bool isOpen() const { return window_ != nullptr; }
    HWND handle() const { return window_; }
    // Oldest first.
    const std::vector<ReceivedCopyData>& received() const { return received_; }
    void clear() { received_.clear(); }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void record(WPARAM wParam, const COPYDATASTRUCT* data);

    HWND window_ = nullptr;
    std::vector<ReceivedCopyData> received_;
};

}  // namespace chatterwick::testing
