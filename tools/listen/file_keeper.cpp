#include "tools/listen/file_keeper.h"

namespace chatterwick::listen {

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
        number_ = number;
    }
    changed_.notify_one();
}

void FileKeeper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return next_ || ending_; });
        if (!next_) {
            return;
        }
        const std::u16string text = std::move(*next_);
        const std::uint64_t number = number_;
        next_.reset();
        lock.unlock();
        try {
            const std::string failure = replaceFile(path_, fileBytes(text, encoding_));
            if (!failure.empty()) {
                note_("message " + std::to_string(number) + ": " + failure);
            }
        } catch (...) {
            // Out of memory: this text is not written; the next one is.
        }
        lock.lock();
    }
}

}  // namespace chatterwick::listen
