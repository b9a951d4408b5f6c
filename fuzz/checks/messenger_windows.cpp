/*
 * Opens windows whose class names equal or nearly equal MsnMsgrUIManager, records each WM_COPYDATA
 * they receive, and takes the recorded status texts apart. The open windows and the records sit in
 * two process-wide lists, since the window procedure recordMessage gets nothing but a handle; all
 * MessengerWindows objects therefore share them. A test opens windows, lets the library send,
 * fetches the records with takeReceived, hands each to statusProblem and compares the items it
 * extracts with expectedItems. A selfClosing window leaves the list from within the window
 * procedure, so the number of open windows can drop while a send is under way.
 */
#include "checks/messenger_windows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>

namespace chatterwick::robustness {
namespace {

// The doubled backslashes make each \0 here two characters, a backslash and the digit zero, not
// U+0000. Switched on with the items "A, B", the whole text is Chatterwick\0Music\01\0{0}\0A,
// B\0\0, where the 1 before the format field is the flag.
constexpr std::u16string_view STATUS_HEAD = u"Chatterwick\\0Music\\0";
constexpr std::u16string_view STATUS_FORMAT = u"\\0{0}\\0";
constexpr std::u16string_view STATUS_END = u"\\0\\0";

struct OpenWindow {
    HWND handle;
    WindowKind kind;
};

// Kept in the order of opening: open appends and closeOldest takes from the front.
std::deque<OpenWindow>& openWindows() {
    static std::deque<OpenWindow> windows;
    return windows;
}

std::vector<ReceivedStatus>& receivedMessages() {
    static std::vector<ReceivedStatus> received;
    return received;
}

std::u16string classNameOf(WindowKind kind) {
    switch (kind) {
        case WindowKind::messengerLonger:
            return u"MsnMsgrUIManagerPlus";
        case WindowKind::messengerPrefix:
            return u"MsnMsgrUIManage";
        case WindowKind::messengerLowerCase:
            return u"msnmsgruimanager";
        case WindowKind::messenger:
        case WindowKind::selfClosing:
            break;
    }
    return u"MsnMsgrUIManager";
}

// Does nothing when the handle is not listed.
void forget(HWND window) {
    auto& windows = openWindows();
    windows.erase(
        std::remove_if(windows.begin(), windows.end(),
                       [window](const OpenWindow& open) { return open.handle == window; }),
        windows.end());
}

LRESULT CALLBACK recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The sender's data may be read only while this message is handled, so the units are copied
    // into the record.
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    try {
        ReceivedStatus received{window, wParam, record->dwData, record->cbData, {}};
        // Rounds down: 5 bytes give 2 units. The record keeps cbData as sent, so statusProblem can
        // still see the odd size.
        received.units.resize(record->cbData / sizeof(char16_t));
        std::memcpy(received.units.data(), record->lpData,
                    received.units.size() * sizeof(char16_t));
        receivedMessages().push_back(std::move(received));
    } catch (const std::bad_alloc&) {
        // Out of storage in a test that makes it run out: this record is
        // lost, and nothing is thrown back through the sender.
    }

    const auto& windows = openWindows();
    const auto self =
        std::find_if(windows.begin(), windows.end(),
                     [window](const OpenWindow& open) { return open.handle == window; });
    if (self != windows.end() && self->kind == WindowKind::selfClosing) {
        // The entry is forgotten as well, or closeOldest would later close a window that is
        // already gone.
        platform::closeWindow(window);  // while the library is still sending to the others
        forget(window);
    }
    return TRUE;
}

}  // namespace

// The class name has to begin with MsnMsgrUIManager in exactly this case: the longer name counts,
// while the one cut short and the lower-case one do not.
bool receivesStatus(WindowKind kind) {
    return kind == WindowKind::messenger || kind == WindowKind::messengerLonger ||
           kind == WindowKind::selfClosing;
}

// The window list and the records are made first, so that they outlive a set
// of windows that is itself a static object.
MessengerWindows::MessengerWindows() {
    openWindows();
    receivedMessages();
}

// On failure the list stays as it was.
bool MessengerWindows::open(WindowKind kind) {
    const std::u16string name = classNameOf(kind);
    const HWND window = platform::openWindow(name.c_str(), recordMessage);
    if (window == nullptr) {
        return false;
    }
    openWindows().push_back({window, kind});
    return true;
}

void MessengerWindows::closeOldest() {
    if (!openWindows().empty()) {
        platform::closeWindow(openWindows().front().handle);
        openWindows().pop_front();
    }
}

// The records go too, so that the next set of windows does not find texts sent to this one.
void MessengerWindows::closeAll() {
    while (!openWindows().empty()) {
        closeOldest();
    }
    receivedMessages().clear();
}

std::size_t MessengerWindows::openCount() const {
    return openWindows().size();
}

std::size_t MessengerWindows::receivingCount() const {
    return static_cast<std::size_t>(
        std::count_if(openWindows().begin(), openWindows().end(),
                      [](const OpenWindow& open) { return receivesStatus(open.kind); }));
}

std::vector<ReceivedStatus> MessengerWindows::takeReceived() {
    std::vector<ReceivedStatus> taken = std::move(receivedMessages());
    // A moved-from vector is valid but its content is unspecified; clear makes sure that the next
    // call starts from none.
    receivedMessages().clear();
    return taken;
}

// Returns the first problem found, or nothing for a well-formed text. The flag in text is set as
// soon as it is read, but items only on success, so a caller should use text only when no problem
// is returned.
std::optional<std::string> statusProblem(const ReceivedStatus& received, StatusText& text) {
    if (received.dwData != 1351 || received.wParam != 0) {
        return "dwData is not 1351 or wParam is not 0";
    }
    const std::u16string_view units = received.units;
    if (received.cbData % 2 != 0 || units.empty() || units.back() != u'\0') {
        return "cbData does not end with one whole U+0000";
    }
    std::u16string_view body = units.substr(0, units.size() - 1);
    if (body.substr(0, STATUS_HEAD.size()) != STATUS_HEAD) {
        return "the status text does not begin with the plug-in's name and Music";
    }
    body.remove_prefix(STATUS_HEAD.size());
    if (body.empty() || (body[0] != u'1' && body[0] != u'0')) {
        return "the flag is neither 1 nor 0";
    }
    text.switchedOn = body[0] == u'1';
    body.remove_prefix(1);
    // The length check keeps the two fields from overlapping. The 9 units \0{0}\0\0 begin with the
    // 7 of the format and end with the 4 of the closing fields, yet removing both would take 11.
    if (body.substr(0, STATUS_FORMAT.size()) != STATUS_FORMAT ||
        body.size() < STATUS_FORMAT.size() + STATUS_END.size() ||
        body.substr(body.size() - STATUS_END.size()) != STATUS_END) {
        return "the format field or the closing fields are missing";
    }
    body.remove_prefix(STATUS_FORMAT.size());
    body.remove_suffix(STATUS_END.size());
    text.items = std::u16string(body);
    return std::nullopt;
}

// Ghosts appear in list order. An entry in the table wins even when its text is empty, so display
// texts X and Y with an empty talk text for X give ", Y".
std::u16string expectedItems(const std::vector<GhostEntry>& ghosts, const TalkTextTable& texts) {
    std::u16string items;
    for (std::size_t i = 0; i < ghosts.size(); ++i) {
        if (i > 0) {
            items += u", ";
        }
        const auto talk = texts.find(ghosts[i].ghostKey);
        items += talk != texts.end() ? talk->second : ghosts[i].displayText;
    }
    return items;
}

}  // namespace chatterwick::robustness
