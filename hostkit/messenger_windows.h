#pragma once
// Messenger windows of every kind a plug-in may meet, for the robustness
// tests and the fuzzers: top-level windows of the messenger's class and of
// classes near it that record every WM_COPYDATA they receive, and the form
// every status text of Chatterwick's must have.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/recording_windows.h"
#include "protocol/plugin_context.h"

namespace chatterwick::hostkit {

using ReceivedStatus = CopyDataRecord;

enum class WindowKind {
    messenger,           // "MsnMsgrUIManager": receives the status
    messengerLonger,     // a class name that begins with it: receives it too
    messengerPrefix,     // "MsnMsgrUIManage": too short, receives nothing
    messengerLowerCase,  // the name in lower case: receives nothing
    selfClosing,         // a messenger window that closes itself on its first message
};

inline constexpr std::size_t WINDOW_KINDS = 5;

bool receivesStatus(WindowKind kind);

// The windows that are open, what each received, and how to open and close
// them: one set of the kit's recording windows for the whole process.
class MessengerWindows {
  public:
    MessengerWindows();
    ~MessengerWindows() { closeAll(); }
    MessengerWindows(const MessengerWindows&) = delete;
    MessengerWindows& operator=(const MessengerWindows&) = delete;

    // False when the window could not be made.
    bool open(WindowKind kind);
    void closeOldest();
    void closeAll();

    std::size_t openCount() const;
    // How many open windows receive the status.
    std::size_t receivingCount() const;

    // Every message received since the last call, in the order received.
    std::vector<ReceivedStatus> takeReceived();
};

struct StatusText {
    bool switchedOn = false;
    std::u16string items;
};

// The problem with one received message, or nothing: dwData 1351, wParam 0,
// cbData covering the units and one U+0000, and the fixed fields around the
// items.
std::optional<std::string> statusProblem(const ReceivedStatus& received, StatusText& text);

// The items that the ghosts show: each one's talk text when the table has
// its key, else its display text, joined by ", ".
std::u16string expectedItems(const std::vector<GhostEntry>& ghosts,
                             const std::map<std::u16string, std::u16string>& texts);

}  // namespace chatterwick::hostkit
