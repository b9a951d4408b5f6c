#pragma once
// Which messenger windows hold the status that the plug-in last published, so
// that a window that appears later, or one that missed the status while its
// thread was kept waiting, is sent the current one at the host's next
// OnSecondChange (catchUpStatus in status_broadcast.h).

#include <array>
#include <cstddef>
#include <span>

#include "platform/win32_api.h"

namespace chatterwick {

// Windows remembered at most; one more is not remembered, and is sent the
// status again at each catch-up, which costs a send a second.
inline constexpr std::size_t SERVED_WINDOWS = 64;
// The least time between two catch-ups: the host says OnSecondChange once a
// second, and a catch-up enumerates every top-level window.
inline constexpr ULONGLONG CATCH_UP_INTERVAL_MS = 1000;

// A fixed table like SlowThreads: no allocation, nothing to destroy at
// process detach.
class ServedWindows {
  public:
    // A publication (not the switched-off one) began: the status it sends is
    // the one to catch up to, and no window holds it yet.
    void startPicture() {
        count_ = 0;
        hasPicture_ = true;
    }
    // The window answered the status.
    void noteServed(HWND window);
    bool served(HWND window) const;
    // Forgets the windows that were not found any more.
    void keepOnly(std::span<const HWND> found);
    // Whether a catch-up may run at the tick count `now`: something was
    // published and the last catch-up is CATCH_UP_INTERVAL_MS ago; if so,
    // `now` counts as the catch-up's time.
    bool takeCatchUpTurn(ULONGLONG now);
    void clear() { *this = ServedWindows{}; }

  private:
    std::array<HWND, SERVED_WINDOWS> windows_{};
    std::size_t count_ = 0;
    bool hasPicture_ = false;
    bool caughtUpOnce_ = false;
    ULONGLONG lastCatchUp_ = 0;
};

// Process-wide; emptied by both plug-in hooks.
ServedWindows& servedWindows();

}  // namespace chatterwick
