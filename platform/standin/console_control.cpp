// kernel32's console control handlers, on Linux signals: SIGINT is Ctrl-C,
// SIGQUIT Ctrl-Break, SIGHUP the console's closing and SIGTERM a shutdown. As
// on Windows, the handlers run on a thread of their own, the last one added
// first, until one answers TRUE; when none does, the process ends as the
// signal would have ended it. The signal handler itself only writes the event
// to a pipe, which that thread reads.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/win32_api.h"

namespace {

struct EventSignal {
    int signal;
    DWORD event;
};

constexpr std::array<EventSignal, 4> EVENT_SIGNALS{{{SIGINT, CTRL_C_EVENT},
                                                    {SIGQUIT, CTRL_BREAK_EVENT},
                                                    {SIGHUP, CTRL_CLOSE_EVENT},
                                                    {SIGTERM, CTRL_SHUTDOWN_EVENT}}};

int eventPipe[2] = {-1, -1};

class ControlHandlers {
  public:
    bool change(PHANDLER_ROUTINE handler, bool add) {
        const std::lock_guard lock(mutex_);
        if (handler == nullptr) {
            ignoreCtrlC_ = add;
            return true;
        }
        if (add) {
            handlers_.push_back(handler);
            return startOnce();
        }
        const auto found = std::find(handlers_.rbegin(), handlers_.rend(), handler);
        if (found == handlers_.rend()) {
            return false;
        }
        handlers_.erase(std::next(found).base());
        return true;
    }

    // True when a handler took the event (or Ctrl-C is ignored).
    bool deliver(DWORD event) {
        std::vector<PHANDLER_ROUTINE> handlers;
        {
            const std::lock_guard lock(mutex_);
            if (event == CTRL_C_EVENT && ignoreCtrlC_) {
                return true;
            }
            handlers = handlers_;
        }
        // A handler may add or remove handlers: the lock is not held across it.
        return std::any_of(handlers.rbegin(), handlers.rend(),
                           [event](PHANDLER_ROUTINE handler) { return handler(event) != FALSE; });
    }

  private:
    bool startOnce() {
        if (started_) {
            return true;
        }
        if (pipe(eventPipe) != 0) {
            return false;
        }
        std::thread(&ControlHandlers::run, this).detach();
        struct sigaction action {};
        action.sa_handler = &ControlHandlers::onSignal;
        sigemptyset(&action.sa_mask);
        for (const EventSignal& pair : EVENT_SIGNALS) {
            sigaction(pair.signal, &action, nullptr);
        }
        started_ = true;
        return true;
    }

    static void onSignal(int signal) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = write(eventPipe[1], &number, 1);
    }

    void run() {
        unsigned char number = 0;
        while (read(eventPipe[0], &number, 1) == 1) {
            const auto pair =
                std::find_if(EVENT_SIGNALS.begin(), EVENT_SIGNALS.end(),
                             [number](const EventSignal& known) { return known.signal == number; });
            if (pair != EVENT_SIGNALS.end() && !deliver(pair->event)) {
                // No handler took it: the signal does what it does by default.
                signal(pair->signal, SIG_DFL);
                raise(pair->signal);
            }
        }
    }

    std::mutex mutex_;
    std::vector<PHANDLER_ROUTINE> handlers_;
    bool ignoreCtrlC_ = false;
    bool started_ = false;
};

// Never destroyed: its thread runs until the process ends.
ControlHandlers& controlHandlers() {
    static ControlHandlers& handlers = *new ControlHandlers;
    return handlers;
}

}  // namespace

extern "C" {

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    try {
        if (controlHandlers().change(handler, add != FALSE)) {
            return TRUE;
        }
    } catch (const std::bad_alloc&) {
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // extern "C"
