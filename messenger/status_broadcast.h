#pragma once
// Publishes the ghosts' talk texts as the messenger's status text, by
// WM_COPYDATA to every window whose class name begins with the messenger's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messenger/talk_texts.h"
#include "platform/win32_api.h"
#include "protocol/plugin_context.h"

namespace chatterwick {

inline constexpr std::u16string_view MESSENGER_WINDOW_CLASS = u"MsnMsgrUIManager";
inline constexpr ULONG_PTR STATUS_MESSAGE_ID = 1351;

// The status text: fixed fields, then one item per ghost (its talk text when
// the table has its key, else its display text), without a terminator.
std::u16string buildStatusText(bool switchOff, const std::vector<GhostEntry>& ghosts,
                               const TalkTextTable& texts);

// The windows that one enumeration found, in its order. The first few are
// held in place, so that finding the usual one or two allocates nothing.
class WindowList {
  public:
    // Throws std::bad_alloc when a window beyond the first few finds no room.
    void push_back(HWND window);

    const HWND* begin() const { return spilled_.empty() ? inPlace_.data() : spilled_.data(); }
    const HWND* end() const { return begin() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

  private:
    static constexpr std::size_t IN_PLACE = 4;
    std::array<HWND, IN_PLACE> inPlace_{};
    std::vector<HWND> spilled_;  // all of them, once there are more than IN_PLACE
    std::size_t count_ = 0;
};

// Every top-level window whose class name begins with MESSENGER_WINDOW_CLASS,
// in enumeration order.
WindowList findMessengerWindows();

// Sends the status text to every messenger window; builds nothing when there is none.
void publishStatus(bool switchOff, std::vector<GhostEntry> ghosts);

}  // namespace chatterwick
