#pragma once
// The listener in a thread of this process, found by its window class, and
// the outputs it is given: how the tests and the memory bench run it on the
// stand-in, whose windows are those of one process.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hostkit/plugin_library.h"
#include "platform/peer_api.h"
#include "status_messages.h"
#include "tools/listen/listener.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::testing {

struct ClassSearch {
    std::u16string windowClass;
    std::vector<HWND> found;
};

inline BOOL CALLBACK noteWindowOfClass(HWND window, LPARAM argument) {
    auto& search = *reinterpret_cast<ClassSearch*>(argument);
    WCHAR name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    if (std::u16string(reinterpret_cast<const char16_t*>(name),
                       static_cast<std::size_t>(std::max(length, 0))) == search.windowClass) {
        search.found.push_back(window);
    }
    return TRUE;
}

inline std::vector<HWND> windowsOfClass(const std::u16string& windowClass) {
    ClassSearch search{windowClass, {}};
    EnumWindows(noteWindowOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A text that one thread writes and another reads while it grows.
class SharedText : public std::streambuf {
  public:
    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char unit = traits_type::to_char_type(c);
            xsputn(&unit, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* units, std::streamsize count) override {
        const std::lock_guard lock(mutex_);
        text_.append(units, static_cast<std::size_t>(count));
        return count;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// An output that takes nothing until it is released, as a full pipe or a
// paused console.
class HeldOutput : public std::streambuf {
  public:
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        releasedChange_.notify_all();
    }
    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    // Until a writer waits for the release.
    void waitForAWriter() {
        std::unique_lock lock(mutex_);
        releasedChange_.wait(lock, [this] { return writerWaits_; });
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char unit = traits_type::to_char_type(c);
        xsputn(&unit, 1);
        return c;
    }
    std::streamsize xsputn(const char* units, std::streamsize count) override {
        std::unique_lock lock(mutex_);
        writerWaits_ = true;
        releasedChange_.notify_all();
        releasedChange_.wait(lock, [this] { return released_; });
        text_.append(units, static_cast<std::size_t>(count));
        return count;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable releasedChange_;
    bool released_ = false;
    bool writerWaits_ = false;
    std::string text_;
};

// A listener running in a thread of its own; its output is read once it
// ended, its notes at any time.
class ListenerThread {
  public:
    // `others`: windows of the class that are not this listener's.
    // `output`: where its standard output goes, when not to out().
    // `notes`: where its standard error goes, when not to err().
    explicit ListenerThread(std::vector<std::string> arguments, std::u16string windowClass,
                            const std::vector<HWND>& others = {}, std::streambuf* output = nullptr,
                            std::streambuf* notes = nullptr)
        : out_(output != nullptr ? output : outText_.rdbuf()),
          err_(notes != nullptr ? notes : &errText_),
          io_{in_, out_, err_, false, false, hostkit::executableDirectory()},
          windowClass_(std::move(windowClass)),
          others_(others),
          thread_([this, arguments] {
              status_ = listen::runListener(arguments, io_);
              ended_ = true;
          }) {
        // Its window is found once it listens; a generous bound for a slow machine.
        for (int wait = 0; wait < 10000 && !findWindow(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ListenerThread() {
        if (thread_.joinable()) {
            close();
        }
    }
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    HWND window() const { return window_; }

    LRESULT send(std::uint64_t dwData, const std::string& bytes, bool nullData = false) {
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(dwData), static_cast<DWORD>(bytes.size()),
                            nullData ? nullptr : const_cast<char*>(bytes.data())};
        return SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    LRESULT send(std::u16string_view text) {
        return send(listen::STATUS_MESSAGE_DATA, bytesOf(text));
    }

    // As the plug-in sends: true when the listener took the message within the limit.
    bool sendWithin(std::u16string_view text, std::chrono::milliseconds limit) {
        const std::string bytes = bytesOf(text);
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(listen::STATUS_MESSAGE_DATA),
                            static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                   SMTO_NORMAL, static_cast<UINT>(limit.count()), &result) != 0 &&
               result == TRUE;
    }

    // WM_CLOSE, then waits for the end. A listener still without a window
    // (one slower to start than the constructor waited for) is waited for
    // until it has one, or has ended by itself: a WM_CLOSE sent to no window
    // would leave it running and the join waiting for ever.
    void close() {
        while (!findWindow()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (window_ != nullptr) {
            SendMessageW(window_, WM_CLOSE, 0, 0);
        }
        join();
    }
    void join() { thread_.join(); }

    int status() const { return status_; }
    std::string out() const { return outText_.str(); }
    std::string err() const { return errText_.text(); }

    // The port that --serve listens on, as the listener names it.
    std::uint16_t port() const {
        const std::string notes = err();
        const std::string mark = "serving the page at http://127.0.0.1:";
        const std::size_t at = notes.find(mark);
        return at == std::string::npos
                   ? 0
                   : static_cast<std::uint16_t>(std::stoul(notes.substr(at + mark.size())));
    }

  private:
    // True once its window is known, or once it ended without one.
    bool findWindow() {
        if (window_ != nullptr) {
            return true;
        }
        // Read before the search: a listener that ended after it would otherwise be missed.
        const bool ended = ended_;
        for (const HWND open : windowsOfClass(windowClass_)) {
            if (std::find(others_.begin(), others_.end(), open) == others_.end()) {
                window_ = open;
            }
        }
        return window_ != nullptr || ended;
    }

    std::istringstream in_;
    std::ostringstream outText_;
    std::ostream out_;
    SharedText errText_;
    std::ostream err_;
    tool::ToolIo io_;
    int status_ = -1;
    HWND window_ = nullptr;
    std::u16string windowClass_;
    std::vector<HWND> others_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace chatterwick::testing
