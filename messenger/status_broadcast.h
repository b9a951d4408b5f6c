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

// The status text: fixed fields, then one item per ghost (its talk text when
// the table has its key, else its display text), without a terminator.
std::u16string buildStatusText(bool switchOff, const std::vector<GhostEntry>& ghosts,
                               const TalkTextTable& texts);

// Every top-level window whose class name begins with MESSENGER_WINDOW_CLASS,
// in enumeration order.
std::vector<HWND> findMessengerWindows();

// Sends the status text to every messenger window; builds nothing when there
// is none. The publication holds the caller about a second when windows keep
// it waiting, and never much more than 1.4 s, however many they are
// (send_backoff.h): a window that did before is served last, skipped for some
// seconds and then tried briefly, until it answers in time again. A window
// that does not answer in time is left behind, and so are the other windows
// of its thread, which cannot handle the status either. Each status carries
// the whole picture, so one a window missed is mended by the next it gets.
// The ghost list is read where it lives; nothing per ghost is copied.
void publishStatus(bool switchOff, const std::vector<GhostEntry>& ghosts);

// Sends the current status to the messenger windows that do not hold the
// last one published: a window that appeared since, or one that missed it
// while its thread kept publications waiting. At most once a second
// (CATCH_UP_INTERVAL_MS), only once something was published, and within the
// same budget and back-off as a publication; a window that holds the last
// status gets nothing.
void catchUpStatus(const std::vector<GhostEntry>& ghosts);

}  // namespace chatterwick
