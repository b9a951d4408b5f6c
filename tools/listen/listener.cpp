// The listener's window and loop. The window procedure only copies each
// WM_COPYDATA into a queue and returns, so that the plug-in, which waits
// while its message is being processed, is released at once; the loop
// writes the output afterwards, outside the procedure. On Windows the
// procedure runs on the loop's thread, inside GetMessageW; on the stand-in it
// runs on the sender's thread. Either way it posts the loop a wake-up.

#include "tools/listen/listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/peer_api.h"
#include "tools/common/utf8.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::listen {
namespace {

constexpr const char* PROGRAM = "chatterwick-listen";
constexpr UINT WAKE_MESSAGE = WM_APP + 1;
// Messages waiting for the loop, in bytes: past this (a sender far faster
// than the output) further messages are dropped and counted.
constexpr std::size_t MAX_WAITING_BYTES = std::size_t{64} << 20;
// How long a console that is closing (or a session that ends) waits for the
// listeners to finish their output; Windows ends the process soon after.
constexpr std::chrono::milliseconds CLOSING_WAIT{3000};

class Listener;

// The open listeners by window, for the window procedure and the console
// handler. The lock is held for a whole procedure call, so that a listener
// is never taken out while a sender's message is being copied into it.
std::mutex& listenersLock() {
    static auto& lock = *new std::mutex;
    return lock;
}
std::map<HWND, Listener*>& listeners() {
    static auto& open = *new std::map<HWND, Listener*>;
    return open;
}

class Listener {
  public:
    Listener(const ListenOptions& options, const tool::ToolIo& io) : options_(options), io_(io) {}

    int run();

    // From any thread: the loop ends after the output of what has arrived.
    void stop() {
        stopping_ = true;
        PostMessageW(window_, WAKE_MESSAGE, 0, 0);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL WINAPI onConsoleControl(DWORD event);

  private:
    void receive(const COPYDATASTRUCT& data);
    void drain();
    void show(const ReceivedMessage& message, std::uint64_t number);
    void note(const std::string& text) { io_.err << PROGRAM << ": " << text << '\n' << std::flush; }
    std::string className() const { return tool::encodeUtf8(options_.windowClass); }

    const ListenOptions& options_;
    const tool::ToolIo& io_;
    HWND window_ = nullptr;
    std::atomic<bool> stopping_{false};

    // Filled by the procedure, emptied by the loop.
    std::mutex mutex_;
    std::deque<ReceivedMessage> waiting_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t received_ = 0;  // every WM_COPYDATA, kept or not
    std::uint64_t dropped_ = 0;   // not kept: too many waiting, or no memory

    // The loop's own.
    std::uint64_t numbered_ = 0;
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t shown_ = 0;
};

LRESULT CALLBACK Listener::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA && message != WM_CLOSE) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const std::lock_guard lock(listenersLock());
    const auto found = listeners().find(window);
    if (found == listeners().end()) {
        return message == WM_CLOSE ? DefWindowProcW(window, message, wParam, lParam) : FALSE;
    }
    if (message == WM_CLOSE) {
        found->second->stop();
        return 0;
    }
    if (lParam == 0) {
        return FALSE;
    }
    found->second->receive(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return TRUE;
}

void Listener::receive(const COPYDATASTRUCT& data) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        ++received_;
        const std::size_t kept = std::min<std::size_t>(data.cbData, MAX_MESSAGE_BYTES);
        if (waitingBytes_ + kept > MAX_WAITING_BYTES) {
            ++dropped_;
            return;
        }
        try {
            ReceivedMessage copy;
            copy.dwData = data.dwData;
            copy.cbData = data.cbData;
            copy.hasData = data.lpData != nullptr;
            // A message longer than any status message is not read: it is ignored unread.
            if (copy.hasData && data.cbData <= MAX_MESSAGE_BYTES) {
                copy.bytes.assign(static_cast<const char*>(data.lpData), data.cbData);
            }
            wake = waiting_.empty();
            waitingBytes_ += copy.bytes.size();
            waiting_.push_back(std::move(copy));
        } catch (...) {
            // Out of memory: this message is lost, and nothing is thrown back through the sender.
            ++dropped_;
            return;
        }
    }
    if (wake) {
        PostMessageW(window_, WAKE_MESSAGE, 0, 0);
    }
}

BOOL WINAPI Listener::onConsoleControl(DWORD event) {
    {
        const std::lock_guard lock(listenersLock());
        for (const auto& [window, listener] : listeners()) {
            listener->stop();
        }
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this handler returns: the loops finish first.
        const auto deadline = std::chrono::steady_clock::now() + CLOSING_WAIT;
        for (;;) {
            {
                const std::lock_guard lock(listenersLock());
                if (listeners().empty()) {
                    break;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return TRUE;
}

int Listener::run() {
    // The handler first: once the window can be found, Ctrl-C ends the listener.
    SetConsoleCtrlHandler(&Listener::onConsoleControl, TRUE);
    {
        // A message sent before the window is listed waits for the lock.
        const std::lock_guard lock(listenersLock());
        window_ = platform::openWindow(options_.windowClass.c_str(), &Listener::procedure);
        if (window_ != nullptr) {
            listeners()[window_] = this;
        }
    }
    if (window_ == nullptr) {
        SetConsoleCtrlHandler(&Listener::onConsoleControl, FALSE);
        note("cannot open a window of class \"" + className() + "\"");
        return tool::EXIT_FAILED;
    }
    note("listening as a window of class \"" + className() + "\"");

    MSG message{};
    while (!stopping_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        drain();
    }
    drain();

    {
        const std::lock_guard lock(listenersLock());
        listeners().erase(window_);
    }
    SetConsoleCtrlHandler(&Listener::onConsoleControl, FALSE);
    platform::closeWindow(window_);
    return 0;
}

void Listener::drain() {
    std::deque<ReceivedMessage> arrived;
    std::uint64_t dropped = 0;
    {
        const std::lock_guard lock(mutex_);
        arrived.swap(waiting_);
        waitingBytes_ = 0;
        dropped = dropped_;
    }
    if (dropped > reportedDrops_) {
        note(std::to_string(dropped - reportedDrops_) +
             " message(s) lost: more arrived than could wait for the output");
        numbered_ += dropped - reportedDrops_;
        reportedDrops_ = dropped;
    }
    for (const ReceivedMessage& message : arrived) {
        if (options_.count && shown_ >= *options_.count) {
            return;  // what came after the last one asked for is not shown
        }
        show(message, ++numbered_);
    }
}

void Listener::show(const ReceivedMessage& message, std::uint64_t number) {
    const Reading reading = readMessage(message, options_.format);
    for (const std::string& problem : reading.problems) {
        note("message " + std::to_string(number) + ": " + problem);
    }
    if (!reading.shown) {
        return;
    }
    const ShownStatus& status = *reading.shown;
    // The file first: once a message's line is out, the file holds its text.
    if (options_.file) {
        const std::u16string& text = status.fields.on ? status.text : options_.offText;
        const std::string failure = replaceFile(*options_.file, fileBytes(text, options_.encoding));
        if (!failure.empty()) {
            note("message " + std::to_string(number) + ": " + failure);
        }
    }
    io_.out << (options_.json ? jsonStatusLine(status) : readableLine(status)) << '\n'
            << std::flush;
    ++shown_;
    if (options_.count && shown_ >= *options_.count) {
        stopping_ = true;
    }
}

}  // namespace

int listen(const ListenOptions& options, const tool::ToolIo& io) {
    Listener listener(options, io);
    return listener.run();
}

int runListener(const std::vector<std::string>& arguments, const tool::ToolIo& io) {
    try {
        const ParsedListenOptions parsed = parseListenOptions(arguments);
        if (!parsed.error.empty()) {
            io.err << PROGRAM << ": " << parsed.error << '\n';
            return tool::EXIT_USAGE;
        }
        if (parsed.options.help) {
            io.out << listenUsageText();
            return 0;
        }
        if (parsed.options.version) {
            io.out << PROGRAM << ' ' << CHATTERWICK_VERSION << '\n';
            return 0;
        }
        return listen(parsed.options, io);
    } catch (const std::exception& failure) {
        io.err << PROGRAM << ": " << failure.what() << '\n';
        return tool::EXIT_FAILED;
    }
}

}  // namespace chatterwick::listen
