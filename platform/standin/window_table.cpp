// user32's top-level windows, as far as the messenger publication and the code
// that plays the messenger's part need them: a process-wide table of windows,
// each with a class name, a message procedure and the thread that opened it.
//
// A message sent to a window runs its procedure at once, on the sender's
// thread, unless the window's thread has stopped answering (stopAnswering):
// then it is never handled, and the sender waits as on Windows, for good or
// for its time limit. A window may also take time over each message
// (spendTimeHandling): its thread is then busy until GetTickCount64 has gone
// on by that much, and a sender's wait moves the tick count on instead of
// sleeping, so that messengers slow by seconds are tested in no time.
//
// EnumWindows visits the windows in the order they were opened (Windows
// reports its z-order, which callers must not rely on). Handles are never
// reused, so a closed window's handle stays unknown for good. A procedure may
// open or close windows, its own included, while it runs: the table lock is
// never held across a callback or a procedure.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/peer_api.h"
#include "platform/standin/window_owner.h"
#include "platform/win32_api.h"

namespace {

// Windows takes a thread that has not answered for this long for hung.
constexpr ULONGLONG HUNG_AFTER_MS = 5000;

// The calling thread's number, as GetWindowThreadProcessId gives it: 1 for
// the first thread that asks, and so on; never 0.
DWORD currentThreadNumber() {
    static std::atomic<DWORD> lastNumber{0};
    thread_local const DWORD number = ++lastNumber;
    return number;
}

struct WindowRecord {
    std::u16string className;
    WNDPROC procedure = nullptr;
    DWORD thread = 0;
    std::thread::id owner;   // the thread that opened it, whose queue gets its posted messages
    DWORD handlingMs = 0;    // what each of the next slowMessages messages takes
    DWORD slowMessages = 0;  // EVERY_MESSAGE: all that come
};

// How a message sent to a window is handled: by its procedure once its thread
// is free (at the tick count given), or, when its thread has stopped answering
// (since the tick count given), not at all.
struct Delivery {
    WNDPROC procedure;
    DWORD thread;
    ULONGLONG busyUntil;
    std::optional<ULONGLONG> stuckSince;
};

class WindowTable {
  public:
    HWND open(std::u16string className, WNDPROC procedure) {
        const std::lock_guard lock(mutex_);
        const std::uintptr_t handle = ++lastHandle_;
        windows_.emplace(handle, WindowRecord{std::move(className), procedure,
                                              currentThreadNumber(), std::this_thread::get_id()});
        return toWindow(handle);
    }

    void close(HWND window) {
        {
            const std::lock_guard lock(mutex_);
            windows_.erase(toHandle(window));
        }
        closed_.notify_all();
    }

    // The thread that opened the window; 0 for an unknown window.
    DWORD threadOf(HWND window) const {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        return entry == windows_.end() ? 0 : entry->second.thread;
    }

    void stopAnswering(HWND window) {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        if (entry != windows_.end()) {
            stuckThreads_.try_emplace(entry->second.thread, GetTickCount64());
        }
    }

    void spendTimeHandling(HWND window, DWORD milliseconds, DWORD messages) {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        if (entry != windows_.end()) {
            entry->second.handlingMs = milliseconds;
            entry->second.slowMessages = milliseconds == 0 ? 0 : messages;
        }
    }

    // The window's thread takes up a message at the tick count `start`;
    // returns the tick count when it is done with it.
    ULONGLONG beginHandling(HWND window, DWORD thread, ULONGLONG start) {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        if (entry == windows_.end() || entry->second.slowMessages == 0) {
            return start;
        }
        WindowRecord& record = entry->second;
        if (record.slowMessages != chatterwick::platform::EVERY_MESSAGE) {
            --record.slowMessages;
        }
        const ULONGLONG done = start + record.handlingMs;
        busyUntil_[thread] = done;
        return done;
    }

    // None for an unknown window.
    std::optional<Delivery> deliveryOf(HWND window) const {
        const std::lock_guard lock(mutex_);
        const auto entry = windows_.find(toHandle(window));
        if (entry == windows_.end()) {
            return std::nullopt;
        }
        const DWORD thread = entry->second.thread;
        const auto busy = busyUntil_.find(thread);
        const auto stuck = stuckThreads_.find(thread);
        return Delivery{entry->second.procedure, thread,
                        busy == busyUntil_.end() ? 0 : busy->second,
                        stuck == stuckThreads_.end() ? std::nullopt : std::optional(stuck->second)};
    }

    // Waits until the window is closed, or the limit (if any) has passed;
    // true when it was closed.
    bool waitUntilClosed(HWND window, std::optional<std::chrono::milliseconds> limit) const {
        std::unique_lock lock(mutex_);
        const auto isClosed = [&] { return !windows_.contains(toHandle(window)); };
        if (!limit) {
            closed_.wait(lock, isClosed);
            return true;
        }
        return closed_.wait_for(lock, *limit, isClosed);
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

  private:
    static HWND toWindow(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }
    static std::uintptr_t toHandle(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

    mutable std::mutex mutex_;
    mutable std::condition_variable closed_;  // told of every window closed
    // Handles grow with every window opened, so this order is the opening order.
    std::map<std::uintptr_t, WindowRecord> windows_;
    std::map<DWORD, ULONGLONG> stuckThreads_;  // since when each stopped answering
    std::map<DWORD, ULONGLONG> busyUntil_;     // when each slow thread is free again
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

void stopAnswering(HWND window) {
    windowTable().stopAnswering(window);
}

void spendTimeHandling(HWND window, DWORD milliseconds, DWORD messages) {
    windowTable().spendTimeHandling(window, milliseconds, messages);
}

}  // namespace chatterwick::platform

namespace {

// A message to a window whose thread answers, handled in its turn on the
// stand-in's clock: the sender waits until the thread is free and has handled
// it, or until the limit (none: for good) has passed. None when the limit
// passed first; the message is handled all the same if the thread took it up
// within the limit.
std::optional<LRESULT> handleInTurn(HWND window, const Delivery& delivery, UINT message,
                                    WPARAM wParam, LPARAM lParam, std::optional<ULONGLONG> limit) {
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG start = std::max(now, delivery.busyUntil);
    if (limit && start - now > *limit) {
        chatterwick::platform::advanceTickCount(static_cast<DWORD>(*limit));
        return std::nullopt;
    }
    const ULONGLONG done = windowTable().beginHandling(window, delivery.thread, start);
    const LRESULT answer = delivery.procedure(window, message, wParam, lParam);
    const ULONGLONG waited = done - now;
    chatterwick::platform::advanceTickCount(
        static_cast<DWORD>(limit ? std::min(waited, *limit) : waited));
    if (limit && waited > *limit) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace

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
    const std::optional<Delivery> delivery = windowTable().deliveryOf(window);
    if (delivery && delivery->stuckSince) {
        windowTable().waitUntilClosed(window, std::nullopt);  // no answer comes
    }
    if (!delivery || delivery->stuckSince) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return handleInTurn(window, *delivery, message, wParam, lParam, std::nullopt).value_or(0);
}

// SMTO_NORMAL and SMTO_BLOCK differ in what the sender's thread handles
// while it waits; here nothing is sent to it meanwhile.
LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT flags, UINT timeoutMs, PDWORD_PTR result) {
    const std::optional<Delivery> delivery = windowTable().deliveryOf(window);
    if (!delivery) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (delivery->stuckSince) {
        const bool hung = GetTickCount64() - *delivery->stuckSince >= HUNG_AFTER_MS;
        const bool closed =
            !((flags & SMTO_ABORTIFHUNG) != 0 && hung) &&
            windowTable().waitUntilClosed(window, std::chrono::milliseconds(timeoutMs));
        SetLastError(closed ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
        return 0;
    }
    const std::optional<LRESULT> answer =
        handleInTurn(window, *delivery, message, wParam, lParam, timeoutMs);
    if (!answer) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result != nullptr) {
        *result = static_cast<DWORD_PTR>(*answer);
    }
    return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    const DWORD thread = windowTable().threadOf(window);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    } else if (processId != nullptr) {
        *processId = static_cast<DWORD>(getpid());
    }
    return thread;
}

LRESULT WINAPI DefWindowProcW(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                              LPARAM /*lParam*/) {
    return 0;  // no message has a default behaviour here
}

}  // extern "C"
