// user32's posted messages: one queue per thread, filled by PostMessageW for
// the windows that thread opened and emptied by GetMessageW or PeekMessageW.
// Sent messages never wait here: the stand-in's SendMessageW calls the
// procedure on the sender's thread. WM_QUIT, once posted, is retrieved only
// when no other message waits, as on Windows.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "platform/standin/window_owner.h"
#include "platform/win32_api.h"

namespace {

struct ThreadQueue {
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
};

class MessageQueues {
  public:
    bool post(std::thread::id thread, const MSG& message) {
        {
            const std::lock_guard lock(mutex_);
            queues_[thread].messages.push_back(message);
        }
        arrived_.notify_all();
        return true;
    }

    void postQuit(int exitCode) {
        {
            const std::lock_guard lock(mutex_);
            ThreadQueue& queue = queues_[std::this_thread::get_id()];
            queue.quitPosted = true;
            queue.quitCode = exitCode;
        }
        arrived_.notify_all();
    }

    // Takes (or, with remove false, copies) the first message that passes the
    // filter; waits for one when `wait` is set. False when none waits.
    bool take(MSG& out, HWND window, UINT filterMin, UINT filterMax, bool remove, bool wait) {
        std::unique_lock lock(mutex_);
        ThreadQueue& queue = queues_[std::this_thread::get_id()];
        for (;;) {
            const auto found = std::find_if(
                queue.messages.begin(), queue.messages.end(),
                [&](const MSG& message) { return passes(message, window, filterMin, filterMax); });
            if (found != queue.messages.end()) {
                out = *found;
                if (remove) {
                    queue.messages.erase(found);
                }
                return true;
            }
            if (queue.quitPosted && queue.messages.empty()) {
                out = MSG{};
                out.message = WM_QUIT;
                out.wParam = static_cast<WPARAM>(queue.quitCode);
                if (remove) {
                    queue.quitPosted = false;
                }
                return true;
            }
            if (!wait) {
                return false;
            }
            arrived_.wait(lock);
        }
    }

  private:
    static bool passes(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
        const bool anyMessage = filterMin == 0 && filterMax == 0;
        return (window == nullptr || message.hwnd == window) &&
               (anyMessage || (message.message >= filterMin && message.message <= filterMax));
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::thread::id, ThreadQueue> queues_;
};

// Never destroyed, like the window table: a thread may still post while the
// process exits.
MessageQueues& messageQueues() {
    static MessageQueues& queues = *new MessageQueues;
    return queues;
}

}  // namespace

extern "C" {

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window posts to the calling thread itself.
    const std::thread::id owner =
        window == nullptr ? std::this_thread::get_id() : chatterwick::standin::windowOwner(window);
    if (owner == std::thread::id()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    try {
        return messageQueues().post(owner, MSG{window, message, wParam, lParam, 0, {0, 0}}) ? TRUE
                                                                                            : FALSE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

void WINAPI PostQuitMessage(int exitCode) {
    messageQueues().postQuit(exitCode);
}

BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    try {
        messageQueues().take(*message, window, filterMin, filterMax, true, true);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removal) {
    if (message == nullptr) {
        return FALSE;
    }
    try {
        return messageQueues().take(*message, window, filterMin, filterMax,
                                    (removal & PM_REMOVE) != 0, false)
                   ? TRUE
                   : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI TranslateMessage(const MSG* /*message*/) {
    return FALSE;  // no keyboard here: nothing to translate
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) {
        return 0;  // a thread message has no procedure
    }
    // The stand-in's SendMessageW is exactly a call of the window's procedure.
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

}  // extern "C"
