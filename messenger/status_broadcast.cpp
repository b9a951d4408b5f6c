#include "messenger/status_broadcast.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>

#include "messenger/send_backoff.h"
#include "messenger/served_windows.h"
#include "protocol/scratch_room.h"

namespace chatterwick {
namespace {

// The fixed fields of the status text. Each \0 is a backslash and a digit
// zero, which the messenger reads as a field break; no U+0000 is inside.
constexpr std::u16string_view STATUS_HEAD = u"Chatterwick\\0Music\\0";
constexpr std::u16string_view STATUS_ON = u"1";
constexpr std::u16string_view STATUS_OFF = u"0";
constexpr std::u16string_view STATUS_FORMAT = u"\\0{0}\\0";
constexpr std::u16string_view STATUS_END = u"\\0\\0";
constexpr std::u16string_view ITEM_SEPARATOR = u", ";
// Ghosts whose items are noted on the stack; a longer list notes them on the heap.
constexpr std::size_t USUAL_GHOSTS = 64;

// GetClassNameW's buffer, long enough for any class name Windows allows.
constexpr int CLASS_NAME_UNITS = 256;

const std::u16string& itemFor(const GhostEntry& ghost, const TalkTextTable& texts) {
    const auto entry = texts.find(ghost.ghostKey);
    return entry != texts.end() ? entry->second : ghost.displayText;
}

// What wcsncmp(className, MESSENGER_WINDOW_CLASS, 16) == 0 decides: the first
// 16 units are equal, so a shorter name (its U+0000 differs) never matches.
bool beginsWithMessengerClass(const std::array<WCHAR, CLASS_NAME_UNITS>& className) {
    return std::equal(
        MESSENGER_WINDOW_CLASS.begin(), MESSENGER_WINDOW_CLASS.end(), className.begin(),
        [](char16_t expected, WCHAR unit) { return static_cast<char16_t>(unit) == expected; });
}

struct WindowCollection {
    std::vector<HWND> windows;
    std::exception_ptr failure;  // kept, not thrown through the system's enumeration
};

BOOL CALLBACK collectMessengerWindow(HWND window, LPARAM argument) {
    auto& collection = *reinterpret_cast<WindowCollection*>(argument);
    std::array<WCHAR, CLASS_NAME_UNITS> className{};  // stays all U+0000 if the read fails
    GetClassNameW(window, className.data(), CLASS_NAME_UNITS);
    if (collection.failure == nullptr && beginsWithMessengerClass(className)) {
        try {
            collection.windows.push_back(window);
        } catch (...) {
            collection.failure = std::current_exception();
        }
    }
    return TRUE;
}

// The pieces in their order, into a text reserved for its whole length, so
// that it is allocated once. Each ghost's item is looked up once.
template <typename Text>
void appendStatusText(Text& text, bool switchOff, const std::vector<GhostEntry>& ghosts,
                      const TalkTextTable& texts) {
    ScratchRoom<const std::u16string*, USUAL_GHOSTS> items(ghosts.size());
    std::size_t units = STATUS_HEAD.size() + STATUS_ON.size() + STATUS_FORMAT.size() +
                        STATUS_END.size() + ghosts.size() * ITEM_SEPARATOR.size();
    for (std::size_t index = 0; index < ghosts.size(); ++index) {
        items.data()[index] = &itemFor(ghosts[index], texts);
        units += items.data()[index]->size();
    }
    text.reserve(units);
    text.append(STATUS_HEAD).append(switchOff ? STATUS_OFF : STATUS_ON).append(STATUS_FORMAT);
    for (std::size_t index = 0; index < ghosts.size(); ++index) {
        if (index > 0) {
            text.append(ITEM_SEPARATOR);
        }
        text.append(*items.data()[index]);
    }
    text.append(STATUS_END);
}

// The windows with their threads, in enumeration order, those of remembered
// threads after the others, so that a window that kept publications waiting
// before cannot starve one found after it.
std::vector<MessengerWindow> slowOnesLast(const std::vector<HWND>& windows,
                                          const SlowThreads& slow) {
    std::vector<MessengerWindow> found;
    found.reserve(windows.size());
    for (const HWND window : windows) {
        found.push_back({window, GetWindowThreadProcessId(window, nullptr)});
    }
    std::stable_partition(found.begin(), found.end(), [&slow](const MessengerWindow& window) {
        return slow.find(window.thread) == nullptr;
    });
    return found;
}

}  // namespace

std::u16string buildStatusText(bool switchOff, const std::vector<GhostEntry>& ghosts,
                               const TalkTextTable& texts) {
    std::u16string text;
    appendStatusText(text, switchOff, ghosts, texts);
    return text;
}

std::vector<HWND> findMessengerWindows() {
    WindowCollection collection;
    EnumWindows(collectMessengerWindow, reinterpret_cast<LPARAM>(&collection));
    if (collection.failure != nullptr) {
        std::rethrow_exception(collection.failure);
    }
    return std::move(collection.windows);
}

namespace {

// Sends the status text to the windows in turn, each within its limit
// (send_backoff.h), and notes in `served` each that answered.
void sendStatus(bool switchOff, const std::vector<GhostEntry>& ghosts,
                std::span<const MessengerWindow> windows, SlowThreads& slow,
                ServedWindows& served) {
    // Built on the stack when it is short. A string keeps a U+0000 after its
    // last unit, which cbData counts.
    TextRoom room;
    std::pmr::u16string text(&room.memory);
    appendStatusText(text, switchOff, ghosts, talkTexts());
    COPYDATASTRUCT record{};
    record.dwData = STATUS_MESSAGE_ID;
    record.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    record.lpData = text.data();
    // Each send waits until the window has handled the message or its limit
    // (send_backoff.h) has passed; the text and the record outlive the last
    // one. A window whose thread has been stuck for some seconds is given up
    // at once. The switched-off status is sent by unload and by the
    // process-detach path, which holds the loader lock: then no message sent to
    // this thread meanwhile is handled, as it could run the host's windows
    // under that lock.
    const UINT flags = SMTO_ABORTIFHUNG | (switchOff ? SMTO_BLOCK : SMTO_NORMAL);
    std::vector<DWORD> failedThreads;  // whose window took too long
    failedThreads.reserve(windows.size());
    const ULONGLONG started = GetTickCount64();
    for (const MessengerWindow& window : windows) {
        if (std::find(failedThreads.begin(), failedThreads.end(), window.thread) !=
            failedThreads.end()) {
            continue;  // its thread cannot handle this one either
        }
        const ULONGLONG now = GetTickCount64();
        const std::optional<UINT> limit = sendLimit({.elapsed = now - started,
                                                     .slow = slow.find(window.thread),
                                                     .now = now,
                                                     .lastStatus = switchOff});
        if (!limit) {
            continue;
        }
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                                flags, *limit, &result) != 0) {
            slow.noteAnswer(window.thread);
            served.noteServed(window.window);
            continue;
        }
        // Out of time, or a hung thread given up: the error says so, and a
        // send that took its whole limit did too. A window destroyed
        // meanwhile fails at once, and its thread's others still answer.
        const bool timedOut = GetLastError() == ERROR_TIMEOUT;
        const ULONGLONG failedAt = GetTickCount64();
        if (window.thread != 0 && (timedOut || failedAt - now >= *limit)) {
            failedThreads.push_back(window.thread);
            slow.noteFailure(window.thread, failedAt);
        }
    }
}

}  // namespace

void publishStatus(bool switchOff, const std::vector<GhostEntry>& ghosts) {
    SlowThreads& slow = slowThreads();
    ServedWindows& served = servedWindows();
    const std::vector<MessengerWindow> windows = slowOnesLast(findMessengerWindows(), slow);
    slow.keepOnly(windows);
    if (switchOff) {
        served.clear();  // nothing to catch up to once the status is off
    } else {
        served.startPicture();
    }
    if (!windows.empty()) {
        sendStatus(switchOff, ghosts, windows, slow, served);
    }
}

void catchUpStatus(const std::vector<GhostEntry>& ghosts) {
    ServedWindows& served = servedWindows();
    if (!served.takeCatchUpTurn(GetTickCount64())) {
        return;
    }
    // Only the windows that need the status have their thread looked up: a
    // call to the system each, which a window holding the status is spared.
    std::vector<HWND> found = findMessengerWindows();
    served.keepOnly(found);
    std::erase_if(found, [&served](HWND window) { return served.served(window); });
    if (!found.empty()) {
        SlowThreads& slow = slowThreads();
        sendStatus(false, ghosts, slowOnesLast(found, slow), slow, served);
    }
}

}  // namespace chatterwick
