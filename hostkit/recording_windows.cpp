// Recording messenger windows: one window procedure for all of them, which
// finds the set a window belongs to in a process-wide table.

#include "hostkit/recording_windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "hostkit/status_text.h"

namespace chatterwick::hostkit {
namespace {

// Never destroyed: a plug-in ended by the process exit may still publish to
// windows of a set that is itself a static object.
std::map<HWND, RecordingWindows*>& windowOwners() {
    static auto& owners = *new std::map<HWND, RecordingWindows*>;
    return owners;
}

// Shared by every set, so records of different sets can be ordered too. It is raised before it is
// stored: the first kept record gets 1, and 0 means not numbered. Sets that only count leave it
// alone.
std::uint64_t lastSequence = 0;

}  // namespace

// Five bytes give two units, because the division rounds down. The bytes are copied, not read in
// place, since a char buffer need not be aligned for char16_t.
std::u16string CopyData::units() const {
    std::u16string result(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(char16_t));
    return result;
}

std::u16string CopyData::text() const {
    return messageText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

HWND RecordingWindows::open(std::u16string_view windowClass) {
    return openWindow(windowClass, false);
}

HWND RecordingWindows::openSelfClosing(std::u16string_view windowClass) {
    return openWindow(windowClass, true);
}

HWND RecordingWindows::openWindow(std::u16string_view windowClass, bool selfClosing) {
    // The copy supplies the terminator that c_str() needs and a view may lack.
    const std::u16string name(windowClass);
    const HWND window = platform::openWindow(name.c_str(), &RecordingWindows::procedure);
    if (window != nullptr) {
        // Appending keeps windows_ in opening order, which closeOldest() and closeClass() rely on.
        // The entry goes in before the table names this set as owner, because procedure() expects
        // an entry for every window it finds there.
        windows_.push_back({window, name, selfClosing});
        windowOwners()[window] = this;
    }
    return window;
}

// A null, foreign or already closed handle matches no entry and changes nothing.
void RecordingWindows::close(HWND window) {
    const auto entry = std::find_if(windows_.begin(), windows_.end(),
                                    [window](const Window& open) { return open.handle == window; });
    if (entry != windows_.end()) {
        // The owner goes first: a message that arrives while the window is being closed then falls
        // to DefWindowProcW and is not recorded. The list entry goes last, so the table never
        // names a window that windows_ lacks.
        windowOwners().erase(window);
        platform::closeWindow(window);
        windows_.erase(entry);
    }
}

bool RecordingWindows::closeClass(std::u16string_view windowClass) {
    const auto entry =
        std::find_if(windows_.begin(), windows_.end(),
                     [windowClass](const Window& open) { return open.windowClass == windowClass; });
    if (entry == windows_.end()) {
        return false;
    }
    close(entry->handle);
    return true;
}

void RecordingWindows::closeOldest() {
    if (!windows_.empty()) {
        close(windows_.front().handle);
    }
}

void RecordingWindows::closeAll() {
    // The front is read afresh each time, since close() erases from the vector and would
    // invalidate an iterator held across it.
    while (!windows_.empty()) {
        closeOldest();
    }
}

bool RecordingWindows::isOpen(HWND window) const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [window](const Window& open) { return open.handle == window; });
}

std::vector<HWND> RecordingWindows::openWindows() const {
    std::vector<HWND> handles;
    for (const Window& window : windows_) {
        handles.push_back(window.handle);
    }
    return handles;
}

std::vector<std::u16string> RecordingWindows::openClasses() const {
    std::vector<std::u16string> classes;
    for (const Window& window : windows_) {
        classes.push_back(window.windowClass);
    }
    return classes;
}

// The reference is to the live list: messages arriving later are appended to it, and take() or
// clear() empties it. Copy what must outlast those.
const std::vector<CopyDataRecord>& RecordingWindows::received() {
    platform::pumpMessages();
    return received_;
}

std::vector<CopyDataRecord> RecordingWindows::take() {
    platform::pumpMessages();
    // The list is moved out and an empty one left behind; receivedCount() keeps its total.
    return std::exchange(received_, {});
}

LRESULT CALLBACK RecordingWindows::procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    const auto owner = windowOwners().find(window);
    // Messages that come during creation, before openWindow() has entered the owner, also take the
    // default path.
    if (message != WM_COPYDATA || lParam == 0 || owner == windowOwners().end()) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    RecordingWindows& windows = *owner->second;
    // The result needs no check against end(): openWindow() and close() order their steps so that
    // a window in the owner table is in windows_ too.
    const auto entry = std::find_if(windows.windows_.begin(), windows.windows_.end(),
                                    [window](const Window& open) { return open.handle == window; });
    // Nothing is copied before the try: a test may make every allocation fail.
    const bool selfClosing = entry->selfClosing;
    LRESULT result = TRUE;
    try {
        windows.record(*entry, wParam, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    } catch (...) {
        // Out of memory (a test may make it run out): this record is lost, and
        // nothing is thrown back through the sender.
        result = FALSE;
    }
    // This comes after record(), which still reads the entry that close() erases. The window
    // closes even when its record was lost.
    if (selfClosing) {
        windows.close(window);
    }
    return result;
}

void RecordingWindows::record(const Window& window, WPARAM wParam, const COPYDATASTRUCT& data) {
    // Counted before anything can throw, so receivedCount() includes messages whose record was
    // lost.
    ++count_;
    const auto* bytes = static_cast<const char*>(data.lpData);
    if (keeping_ == Keeping::countOnly) {
        // A size of zero has to be ruled out, or cbData - 1 would wrap around. The volatile target
        // keeps the compiler from dropping the read.
        if (bytes != nullptr && data.cbData > 0) {
            [[maybe_unused]] volatile char last = bytes[data.cbData - 1];
        }
        return;
    }
    CopyDataRecord received;
    received.windowClass = window.windowClass;
    received.wParam = wParam;
    received.dwData = data.dwData;
    received.cbData = data.cbData;
    // With a null lpData the bytes stay empty while cbData still shows the size the sender gave.
    if (bytes != nullptr) {
        received.bytes.assign(bytes, data.cbData);
    }
    // Numbered after the copies above, so a failed copy uses up no number.
    received.sequence = ++lastSequence;
    received.window = window.handle;
    received_.push_back(std::move(received));
}

}  // namespace chatterwick::hostkit
