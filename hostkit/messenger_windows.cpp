// Messenger windows of every kind, on the recording windows, and the form
// every status text must have.

#include "hostkit/messenger_windows.h"

#include <algorithm>

#include "hostkit/status_text.h"

namespace chatterwick::hostkit {
namespace {

// One set for the process, never destroyed, so that it outlives a set of
// windows that is itself a static object.
RecordingWindows& recordingWindows() {
    static auto& windows = *new RecordingWindows;
    return windows;
}

// The kind of every window opened and not yet closed, oldest first.
std::vector<std::pair<HWND, WindowKind>>& kindsOfWindows() {
    static auto& kinds = *new std::vector<std::pair<HWND, WindowKind>>;
    return kinds;
}

std::u16string_view classNameOf(WindowKind kind) {
    switch (kind) {
        case WindowKind::messengerLonger:
            return u"MsnMsgrUIManagerPlus";
        case WindowKind::messengerPrefix:
            return u"MsnMsgrUIManage";
        case WindowKind::messengerLowerCase:
            return u"msnmsgruimanager";
        // A self-closing window has the messenger's own class name and differs only in how open
        // makes it, so both kinds leave the switch for the common return.
        case WindowKind::messenger:
        case WindowKind::selfClosing:
            break;
    }
    return MESSENGER_CLASS;
}

// Forgets the windows that closed themselves (without allocating: tests make
// allocations fail around these calls).
void forgetClosedWindows() {
    std::erase_if(kindsOfWindows(),
                  [](const auto& entry) { return !recordingWindows().isOpen(entry.first); });
}

}  // namespace

bool receivesStatus(WindowKind kind) {
    // Must agree with classNameOf: a kind belongs here if its name is the messenger's class name
    // or begins with it in the same letter case.
    return kind == WindowKind::messenger || kind == WindowKind::messengerLonger ||
           kind == WindowKind::selfClosing;
}

MessengerWindows::MessengerWindows() {
    // Both process-wide objects are made here, so that later calls do not have to allocate them
    // while a test makes allocations fail.
    recordingWindows();
    kindsOfWindows();
}

bool MessengerWindows::open(WindowKind kind) {
    const std::u16string_view name = classNameOf(kind);
    const HWND window = kind == WindowKind::selfClosing ? recordingWindows().openSelfClosing(name)
                                                        : recordingWindows().open(name);
    if (window == nullptr) {
        // Nothing is recorded for a window that was not made, so the counts cover real windows
        // only.
        return false;
    }
    kindsOfWindows().emplace_back(window, kind);
    return true;
}

void MessengerWindows::closeOldest() {
    // Without this step the front entry could be a window that has already closed itself, and no
    // open window would be closed.
    forgetClosedWindows();
    if (!kindsOfWindows().empty()) {
        // The handle is read from the front entry, so the window is closed before the entry is
        // erased.
        recordingWindows().close(kindsOfWindows().front().first);
        kindsOfWindows().erase(kindsOfWindows().begin());
    }
}

void MessengerWindows::closeAll() {
    recordingWindows().closeAll();
    // The list belongs to the process, not to this object, and the destructor comes through here
    // too; the next MessengerWindows therefore starts with no kinds left over.
    kindsOfWindows().clear();
    recordingWindows().clear();
}

std::size_t MessengerWindows::openCount() const {
    // Although const, this prunes the shared list, so a window that closed itself since the last
    // call is no longer counted.
    forgetClosedWindows();
    return kindsOfWindows().size();
}

std::size_t MessengerWindows::receivingCount() const {
    forgetClosedWindows();
    return static_cast<std::size_t>(
        std::count_if(kindsOfWindows().begin(), kindsOfWindows().end(),
                      [](const auto& entry) { return receivesStatus(entry.second); }));
}

std::vector<ReceivedStatus> MessengerWindows::takeReceived() {
    return recordingWindows().take();
}

std::optional<std::string> statusProblem(const ReceivedStatus& received, StatusText& text) {
    if (received.dwData != 1351 || received.wParam != 0) {
        return "dwData is not 1351 or wParam is not 0";
    }
    const std::u16string units = received.units();
    // The empty test must come before back(), which is undefined on an empty string. Two units and
    // the closing zero make a cbData of 6; 5 or 7 would cut a unit in half.
    if (received.cbData % 2 != 0 || units.empty() || units.back() != u'\0') {
        return "cbData does not end with one whole U+0000";
    }
    const auto fields = readStatusFields(received.text());
    if (!fields) {
        return "the text does not have the status form (four fields, the items, \\0\\0)";
    }
    if (fields->plugin != u"Chatterwick" || fields->category != u"Music") {
        return "the status text does not begin with the plug-in's name and Music";
    }
    if (fields->format != u"{0}") {
        return "the format field is not {0}";
    }
    // The caller's text is written only after every check has passed; when a problem is returned
    // it keeps its former values.
    text.switchedOn = fields->on;
    text.items = fields->itemsText;
    return std::nullopt;
}

std::u16string expectedItems(const std::vector<GhostEntry>& ghosts,
                             const std::map<std::u16string, std::u16string>& texts) {
    std::u16string items;
    for (std::size_t i = 0; i < ghosts.size(); ++i) {
        // The separator goes before each item but the first, so one ghost gives no comma and no
        // ghosts give an empty text.
        if (i > 0) {
            items += u", ";
        }
        const auto talk = texts.find(ghosts[i].ghostKey);
        // The key's presence decides, not the text: with display texts A and B and a talk text C
        // for the second, the result is "A, C", and an empty talk text still replaces the display
        // text.
        items += talk != texts.end() ? talk->second : ghosts[i].displayText;
    }
    return items;
}

}  // namespace chatterwick::hostkit
