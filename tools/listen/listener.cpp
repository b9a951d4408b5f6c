// The listener's window, its loop and its writer. The window procedure only
// copies each WM_COPYDATA into a queue and returns, so that the plug-in, which
// waits while its message is being processed, is released at once; a thread
// of its own writes the output, in order, so that a full pipe or a paused
// console holds only that thread, never the window's. On Windows the
// procedure runs on the loop's thread, inside GetMessageW; on the stand-in it
// runs on the sender's thread.

#include "tools/listen/listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "platform/peer_api.h"
#include "tools/common/program_frame.h"
#include "tools/common/utf8.h"
#include "tools/listen/file_keeper.h"
#include "tools/listen/page_files.h"
#include "tools/listen/status_reading.h"
#include "tools/listen/status_server.h"
#include "tools/listen/text_file.h"

namespace chatterwick::listen {
namespace {

constexpr const char* PROGRAM = "chatterwick-listen";
// Wakes the loop to end it (with WM_QUIT, which only the loop's own thread may post).
constexpr UINT WAKE_MESSAGE = WM_APP + 1;
// The most --page-css reads: far more than any page's styles.
constexpr std::size_t MAX_PAGE_CSS_BYTES = std::size_t{1} << 20;
// After the system failed to give the loop its next message, the next try.
constexpr std::chrono::milliseconds MESSAGE_RETRY{10};
// How long a console that is closing (or a session that ends) waits for the
// listeners to finish their output; Windows ends the process soon after.
constexpr std::chrono::milliseconds CLOSING_WAIT{3000};

class Listener;

// What /status and the page hold before the first message: off, with the
// off text; with --show, on with its text, as a message with it would be.
ShownStatus stateBeforeAnyMessage(const ListenOptions& options) {
    ShownStatus status;
    status.fields.on = options.show.has_value();
    status.text = options.show.value_or(options.offText);
    if (options.show) {
        status.fields.format = u"{0}";
        status.fields.itemsText = *options.show;
        status.fields.items = {*options.show};
        status.fields.values = {*options.show};
    }
    return status;
}

// The open listeners by window, for the window procedure, and every running
// listener, window or not yet, for the console handler. The lock is held for
// a whole procedure call, so that a listener is never taken out while a
// sender's message is being copied into it.
// All three are made on first use and deliberately never destroyed: the
// console handler runs on a thread of the system's own, which may still call
// in while the process runs its static destructors on the way out, and must
// never find the lock or the sets already gone.
std::mutex& listenersLock() {
    static auto& lock = *new std::mutex;
    return lock;
}
std::map<HWND, Listener*>& listeners() {
    static auto& open = *new std::map<HWND, Listener*>;
    return open;
}
std::set<Listener*>& running() {
    static auto& all = *new std::set<Listener*>;
    return all;
}

class Listener {
  public:
    Listener(const ListenOptions& options, const tool::ToolIo& io) : options_(options), io_(io) {}

    int run();

    // From any thread: the loop ends, and the writer after the output of what
    // has arrived. Before the window is made, the loop never starts.
    void stop() {
        stopping_ = true;  // before the window is read, so that a window made later sees it
        if (const HWND window = window_; window != nullptr) {
            PostMessageW(window, WAKE_MESSAGE, 0, 0);
        }
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL WINAPI onConsoleControl(DWORD event);

  private:
    // A message as the procedure kept it, with its number among all that arrived.
    struct Waiting {
        std::uint64_t number = 0;
        ReceivedMessage message;
    };

    bool receive(const COPYDATASTRUCT& data);
    int serveAndListen();
    bool startServer();
    void runLoop();
    // The file with the off text (at the start, --show's text); false, with
    // the reason told, when it cannot be written.
    bool writeOffText(bool atTheStart = false);
    void write();
    void endInput();
    void show(const ReceivedMessage& message, std::uint64_t number);
    // From the loop's thread and the writer's.
    void note(const std::string& text) {
        const std::lock_guard lock(noteLock_);
        io_.err << PROGRAM << ": " << text << '\n' << std::flush;
    }
    std::string className() const { return tool::encodeUtf8(options_.windowClass); }

    const ListenOptions& options_;
    const tool::ToolIo& io_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> stopping_{false};
    std::unique_ptr<StatusServer> server_;
    std::unique_ptr<FileKeeper> file_;

    std::mutex noteLock_;

    // Filled by the procedure, emptied by the writer.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Waiting> waiting_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t received_ = 0;  // every WM_COPYDATA, kept or not
    std::uint64_t dropped_ = 0;   // not kept: too many waiting, or no memory
    bool inputEnded_ = false;     // the loop has ended: nothing more is taken

    // The writer's own.
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t shown_ = 0;
};

LRESULT CALLBACK Listener::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA && message != WM_CLOSE && message != WAKE_MESSAGE) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const std::lock_guard lock(listenersLock());
    const auto found = listeners().find(window);
    if (found == listeners().end()) {
        return message == WM_CLOSE ? DefWindowProcW(window, message, wParam, lParam) : FALSE;
    }
    if (message == WAKE_MESSAGE) {
        if (found->second->stopping_) {
            PostQuitMessage(0);
        }
        return 0;
    }
    if (message == WM_CLOSE) {
        found->second->stop();
        return 0;
    }
    if (lParam == 0) {
        return FALSE;
    }
    return found->second->receive(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE;
}

// False when the listener is ending and takes nothing more.
bool Listener::receive(const COPYDATASTRUCT& data) {
    {
        const std::lock_guard lock(mutex_);
        if (inputEnded_) {
            return false;
        }
        ++received_;
        const std::size_t kept = std::min<std::size_t>(data.cbData, MAX_MESSAGE_BYTES);
        if (waitingBytes_ + kept > MAX_WAITING_BYTES || waiting_.size() >= MAX_WAITING_MESSAGES) {
            ++dropped_;
        } else {
            try {
                Waiting copy;
                copy.number = received_;
                copy.message.dwData = data.dwData;
                copy.message.cbData = data.cbData;
                copy.message.hasData = data.lpData != nullptr;
                // A message longer than any status message is not read: it is ignored unread.
                if (copy.message.hasData && data.cbData <= MAX_MESSAGE_BYTES) {
                    copy.message.bytes.assign(static_cast<const char*>(data.lpData), data.cbData);
                }
                waitingBytes_ += copy.message.bytes.size();
                waiting_.push_back(std::move(copy));
            } catch (...) {
                // Out of memory: this message is lost, and nothing is thrown back through the
                // sender.
                ++dropped_;
            }
        }
    }
    arrived_.notify_one();
    return true;
}

BOOL WINAPI Listener::onConsoleControl(DWORD event) {
    {
        const std::lock_guard lock(listenersLock());
        for (Listener* listener : running()) {
            listener->stop();
        }
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this handler returns: the loops finish first.
        const auto deadline = std::chrono::steady_clock::now() + CLOSING_WAIT;
        for (;;) {
            {
                const std::lock_guard lock(listenersLock());
                if (running().empty()) {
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
    // The handler first: a Ctrl-C from now on ends the listener, however far it got.
    {
        const std::lock_guard lock(listenersLock());
        running().insert(this);
    }
    SetConsoleCtrlHandler(&Listener::onConsoleControl, TRUE);
    const int status = serveAndListen();
    server_.reset();
    {
        const std::lock_guard lock(listenersLock());
        running().erase(this);
    }
    SetConsoleCtrlHandler(&Listener::onConsoleControl, FALSE);
    return status;
}

// The file and the server before the window, so that neither is missing
// once the plug-in can find the window.
int Listener::serveAndListen() {
    if (!writeOffText(true) || !startServer()) {
        return tool::EXIT_FAILED;
    }
    // Before the writer could print a message's line: no window, no message yet.
    if (options_.show) {
        const ShownStatus shown = stateBeforeAnyMessage(options_);
        io_.out << (options_.json ? jsonStatusLine(shown) : readableLine(shown)) << '\n'
                << std::flush;
    }
    std::thread writer;
    try {
        if (options_.file) {
            file_ = std::make_unique<FileKeeper>(*options_.file, options_.encoding,
                                                 [this](const std::string& text) { note(text); });
        }
        writer = std::thread(&Listener::write, this);
    } catch (const std::system_error& failure) {
        note(std::string("cannot start the output's thread: ") + failure.what());
        file_.reset();
        return tool::EXIT_FAILED;
    }
    {
        // A message sent before the window is listed waits for the lock.
        const std::lock_guard lock(listenersLock());
        window_ = platform::openWindow(options_.windowClass.c_str(), &Listener::procedure);
        if (window_ != nullptr) {
            listeners()[window_] = this;
        }
    }
    if (window_ == nullptr) {
        endInput();
        writer.join();
        file_.reset();
        note("cannot open a window of class \"" + className() + "\"");
        return tool::EXIT_FAILED;
    }
    note("listening as a window of class \"" + className() + "\"");
    runLoop();
    // The listener stays listed until its output is out: a console that is
    // closing waits for that.
    endInput();
    writer.join();
    file_.reset();
    {
        const std::lock_guard lock(listenersLock());
        listeners().erase(window_);
    }
    platform::closeWindow(window_);
    // Nothing is shown any more: a text source shows no ghost talking.
    writeOffText();
    return 0;
}

// Until WM_QUIT. A failure of the system to give the next message (Windows
// answers -1 when it cannot bring a message over, a very long one say) is
// told, and the loop goes on.
void Listener::runLoop() {
    if (stopping_) {
        return;  // told to end before the window could be woken
    }
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return;
        }
        if (got < 0) {
            const DWORD error = GetLastError();
            note("the system could not give the window its next message (" +
                 (error != 0 ? "error " + std::to_string(error) : std::string("no reason given")) +
                 "; a message too long for it, say); listening on");
            std::this_thread::sleep_for(MESSAGE_RETRY);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool Listener::writeOffText(bool atTheStart) {
    if (!options_.file) {
        return true;
    }
    const std::u16string& text = atTheStart && options_.show ? *options_.show : options_.offText;
    const std::string failure = replaceFile(*options_.file, fileBytes(text, options_.encoding));
    if (!failure.empty()) {
        note(failure);
    }
    return failure.empty();
}

bool Listener::startServer() {
    if (!options_.serve) {
        return true;
    }
    PageSettings page{options_.offText, {}, options_.pageLook, {}};
    if (options_.pageCss) {
        std::string failure = readFile(*options_.pageCss, MAX_PAGE_CSS_BYTES, page.css);
        std::vector<std::string> notes;
        if (failure.empty()) {
            failure = readPageFiles(options_.pageCss->parent_path(), page.css, page.files, notes);
        }
        for (const std::string& text : notes) {
            note(text);
        }
        if (!failure.empty()) {
            note(failure);
            return false;
        }
    }
    std::string failure;
    server_ = StatusServer::start(
        *options_.serve, std::move(page), jsonStatusLine(stateBeforeAnyMessage(options_)),
        [this](const std::string& text) { note(text); }, failure);
    if (!server_) {
        note("cannot serve on " + options_.serve->address + ":" +
             std::to_string(options_.serve->port) + ": " + failure);
        return false;
    }
    if (!isLoopbackAddress(server_->served().address)) {
        note("warning: " + server_->served().address +
             " is reached from other computers: anyone on the network can read the texts");
    }
    note("serving the page at " + server_->pageUrl() + " (and /events, /status)");
    return true;
}

void Listener::endInput() {
    {
        const std::lock_guard lock(mutex_);
        inputEnded_ = true;
    }
    arrived_.notify_one();
}

// The writer's thread: each message in the order it arrived, until the loop
// has ended and everything taken is written.
void Listener::write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(
            lock, [this] { return !waiting_.empty() || dropped_ > reportedDrops_ || inputEnded_; });
        const std::uint64_t dropped = dropped_;
        std::optional<Waiting> next;
        if (!waiting_.empty()) {
            next = std::move(waiting_.front());
            waiting_.pop_front();
            waitingBytes_ -= next->message.bytes.size();
        } else if (dropped == reportedDrops_) {
            return;  // the input has ended and everything is written
        }
        lock.unlock();
        try {
            if (dropped > reportedDrops_) {
                const std::uint64_t lost = dropped - reportedDrops_;
                reportedDrops_ = dropped;
                note(std::to_string(lost) +
                     " message(s) lost: more arrived than could wait for the output");
            }
            // What came after the last one asked for is not shown.
            if (next && !(options_.count && shown_ >= *options_.count)) {
                show(next->message, next->number);
            }
        } catch (...) {
            // Out of memory while showing it: that message is lost, the next is shown.
        }
        next.reset();
        lock.lock();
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
    // The file and the page first: once a message's line is out, they show its text.
    if (server_) {
        server_->publish(jsonStatusLine(status));
    }
    if (file_) {
        file_->keep(status.fields.on ? status.text : options_.offText, number);
    }
    io_.out << (options_.json ? jsonStatusLine(status) : readableLine(status)) << '\n'
            << std::flush;
    ++shown_;
    if (options_.count && shown_ >= *options_.count) {
        stop();
    }
}

}  // namespace

int listen(const ListenOptions& options, const tool::ToolIo& io) {
    Listener listener(options, io);
    return listener.run();
}

int runListener(const std::vector<std::string>& arguments, const tool::ToolIo& io) {
    ListenOptions options;
    const tool::Command command{
        "", listenUsageText, nullptr,
        [&options](CLI::App& app) { declareListenOptions(app, options); },
        [&options](const tool::ToolIo& runIo) { return listen(options, runIo); }};
    return tool::runProgram({PROGRAM, CHATTERWICK_VERSION}, {&command, 1}, arguments, io);
}

}  // namespace chatterwick::listen
