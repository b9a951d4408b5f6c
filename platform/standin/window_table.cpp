// user32's top-level windows, as far as the messenger publication and the code
// that plays the messenger's part need them: a process-wide table of windows,
// each with a class name and a message procedure.
//
// EnumWindows visits the windows in the order they were opened (Windows
// reports its z-order, which callers must not rely on). Handles are never
// reused, so a closed window's handle stays unknown for good. A procedure may
// open or close windows, its own included, while it runs: the table lock is
// never held across a callback or a procedure.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/peer_api.h"
#include "platform/standin/window_owner.h"
#include "platform/win32_api.h"

namespace {

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

struct WindowRecord {
    std::u16string className;
    WNDPROC procedure = nullptr;
    std::thread::id owner;  // the thread that opened it, whose queue gets its posted messages
};

class WindowTable {
  public:
    HWND open(std::u16string className, WNDPROC procedure) {
        const std::lock_guard lock(mutex_);
        const std::uintptr_t handle = ++lastHandle_;
        windows_.emplace(handle,
                         WindowRecord{std::move(className), procedure, std::this_thread::get_id()});
        return toWindow(handle);
    }

    void close(HWND window) {
        const std::lock_guard lock(mutex_);
        windows_.erase(toHandle(window));
    }

    bool isOpen(HWND window) const {
        const std::lock_guard lock(mutex_);
        return windows_.contains(toHandle(window));
    }

    // Copies the open windows, in the order they were opened, into the
    // buffer as far as they fit; returns how many are open.
    std::size_t openWindows(HWND* buffer, std::size_t capacity) const {
        const std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& entry : windows_) {
            if (count < capacity) {
                buffer[count] = toWindow(entry.first);
            }
            ++count;
        }
        return count;
    }

    // The open windows in the order they were opened.
    std::vector<HWND> openWindows() const {
        const std::lock_guard lock(mutex_);
        std::vector<HWND> windows;
        windows.reserve(windows_.size());
        for (const auto& entry : windows_) {
            windows.push_back(toWindow(entry.first));
        }
        return windows;
    }

    // Copies the class name, cut to fit with its terminator; -1 for an unknown window.
    int copyClassName(HWND window, WCHAR* buffer, int bufferUnits) const {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        if (entry == windows_.end()) {
            return -1;
        }
        const std::u16string& name = entry->second.className;
        const std::size_t count = std::min(name.size(), static_cast<std::size_t>(bufferUnits) - 1);
        name.copy(buffer, count);
        buffer[count] = u'\0';
        return static_cast<int>(count);
    }

    // The default id for an unknown window.
    std::thread::id ownerOf(HWND window) const {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        return entry == windows_.end() ? std::thread::id() : entry->second.owner;
    }

    // Null for an unknown window.
    WNDPROC procedureOf(HWND window) const {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        return entry == windows_.end() ? nullptr : entry->second.procedure;
    }

  private:
    static HWND toWindow(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }
    static std::uintptr_t toHandle(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

    mutable std::mutex mutex_;
    // Handles grow with every window opened, so this order is the opening order.
    std::map<std::uintptr_t, WindowRecord> windows_;
    std::uintptr_t lastHandle_ = 0;
};

// Never destroyed: a plug-in that is ended by the process exit still
// publishes through it, whatever order the exit destroys other statics in.
WindowTable& windowTable() {
    static WindowTable& table = *new WindowTable;
    return table;
}

}  // namespace

namespace chatterwick::standin {

std::thread::id windowOwner(HWND window) {
    return windowTable().ownerOf(window);
}

}  // namespace chatterwick::standin

namespace chatterwick::platform {

HWND openWindow(const char16_t* className, WNDPROC procedure) {
    if (className == nullptr || *className == u'\0' || procedure == nullptr) {
        return nullptr;
    }
    try {
        return windowTable().open(className, procedure);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void closeWindow(HWND window) {
    windowTable().close(window);
}

void pumpMessages() {}  // every message was delivered when it was sent

}  // namespace chatterwick::platform

extern "C" {

BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM argument) {
    if (callback == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handles are taken first, so that a callback may open or close
    // windows; a few fit on the stack.
    std::array<HWND, 16> few{};
    std::vector<HWND> many;
    const HWND* windows = few.data();
    std::size_t count = windowTable().openWindows(few.data(), few.size());
    if (count > few.size()) {
        try {
            many = windowTable().openWindows();
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        windows = many.data();
        count = many.size();
    }
    for (const HWND window : std::span(windows, count)) {
        // A window closed by an earlier callback is no longer there to visit.
        if (windowTable().isOpen(window) && callback(window, argument) == FALSE) {
            return FALSE;
        }
    }
    return TRUE;
}

int WINAPI GetClassNameW(HWND window, LPWSTR buffer, int bufferUnits) {
    if (buffer == nullptr || bufferUnits <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const int copied = windowTable().copyClassName(window, buffer, bufferUnits);
    if (copied < 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copied;
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC procedure = windowTable().procedureOf(window);
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return procedure(window, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcW(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                              LPARAM /*lParam*/) {
    return 0;  // no message has a default behaviour here
}

}  // extern "C"
