#include "messenger/served_windows.h"

#include <algorithm>

namespace chatterwick {

void ServedWindows::noteServed(HWND window) {
    if (count_ < windows_.size() && !served(window)) {
        windows_[count_++] = window;
    }
}

bool ServedWindows::served(HWND window) const {
    const auto end = windows_.begin() + static_cast<std::ptrdiff_t>(count_);
    return std::find(windows_.begin(), end, window) != end;
}

void ServedWindows::keepOnly(std::span<const HWND> found) {
    const auto end = windows_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto kept = std::remove_if(windows_.begin(), end, [found](HWND window) {
        return std::find(found.begin(), found.end(), window) == found.end();
    });
    count_ = static_cast<std::size_t>(kept - windows_.begin());
}

bool ServedWindows::takeCatchUpTurn(ULONGLONG now) {
    if (!hasPicture_ || (caughtUpOnce_ && now - lastCatchUp_ < CATCH_UP_INTERVAL_MS)) {
        return false;
    }
    caughtUpOnce_ = true;
    lastCatchUp_ = now;
    return true;
}

ServedWindows& servedWindows() {
    static ServedWindows table;  // trivially destructible: usable until the process ends
    return table;
}

}  // namespace chatterwick
