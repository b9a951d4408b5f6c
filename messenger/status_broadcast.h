#pragma once
// Publishes the ghosts' talk texts as the messenger's status text, by
// WM_COPYDATA to every window whose class name begins with the messenger's.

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
// How long the publication waits for one messenger window to handle the
// status text before it goes on without it.
inline constexpr UINT STATUS_SEND_LIMIT_MS = 1000;

// The status text: fixed fields, then one item per ghost (its talk text when
// the table has its key, else its display text), without a terminator.
std::u16string buildStatusText(bool switchOff, const std::vector<GhostEntry>& ghosts,
                               const TalkTextTable& texts);

// Every top-level window whose class name begins with MESSENGER_WINDOW_CLASS,
// in enumeration order.
std::vector<HWND> findMessengerWindows();

// Sends the status text to every messenger window; builds nothing when there
// is none. A window that has not handled it within STATUS_SEND_LIMIT_MS is
// left behind, and so are the other windows of its thread, which cannot
// handle it either: one hung messenger holds the caller about that long.
void publishStatus(bool switchOff, std::vector<GhostEntry> ghosts);

}  // namespace chatterwick
