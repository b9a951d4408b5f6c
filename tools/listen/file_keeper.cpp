#include "tools/listen/file_keeper.h"

#include <chrono>

namespace chatterwick::listen {
namespace {

// How soon a text that could not be written (a reader holds the file) is tried again.
constexpr std::chrono::milliseconds RETRY_PAUSE{100};

}  // namespace

FileKeeper::FileKeeper(std::filesystem::path path, FileEncoding encoding,
                       std::function<void(const std::string&)> note)
    : path_(std::move(path)), encoding_(encoding), note_(std::move(note)) {
    thread_ = std::thread(&FileKeeper::run, this);
}

FileKeeper::~FileKeeper() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void FileKeeper::keep(std::u16string text, std::uint64_t number) {
    {
        const std::lock_guard lock(mutex_);
        next_ = std::move(text);
        nextNumber_ = number;
    }
    changed_.notify_one();
}

void FileKeeper::run() {
    std::unique_lock lock(mutex_);
    bool failing = false;  // the last try failed, and was told
    for (;;) {
        // A text that could not be written is tried again, unless a newer one comes first.
        if (failing) {
            changed_.wait_for(lock, RETRY_PAUSE, [this] { return next_ || ending_; });
        } else {
            changed_.wait(lock, [this] { return next_ || ending_; });
        }
        if (next_) {
            text_ = std::move(*next_);
            number_ = nextNumber_;
            next_.reset();
        } else if (!failing) {
            return;  // ending, and everything is written
        }
        const bool last = ending_;
        lock.unlock();
        try {
            const std::string failure = replaceFile(path_, fileBytes(text_, encoding_));
            if (!failure.empty() && !failing) {
                note_("message " + std::to_string(number_) + ": " + failure +
                      "; tried again until it can be written or a newer text comes");
            }
            failing = !failure.empty();
        } catch (...) {
            failing = false;  // out of memory: this text is not written; the next one is
        }
        lock.lock();
        if (last && !next_) {
            return;
        }
    }
}

}  // namespace chatterwick::listen
