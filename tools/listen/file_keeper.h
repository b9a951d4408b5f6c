#pragma once
// The file of --file, kept by a thread of its own: the writer hands it each
// text and goes on, so that a file that another program holds open, or a
// slow disk, never delays the page, the console or the next message. Only the
// newest text matters to a file that shows the last one, so a text that is
// not yet written when a newer one comes is passed over, and one that could
// not be written (another program holds the file) is tried again until it
// is, or until a newer one comes.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/listen/text_file.h"

namespace chatterwick::listen {

class FileKeeper {
  public:
    // `note` tells of a text that could not be written, from the keeper's thread.
    FileKeeper(std::filesystem::path path, FileEncoding encoding,
               std::function<void(const std::string&)> note);
    // Writes what it was last given (one try more for a text that failed), then ends its thread.
    ~FileKeeper();
    FileKeeper(const FileKeeper&) = delete;
    FileKeeper& operator=(const FileKeeper&) = delete;

    // From the writer's thread, never waiting for the file: the text of the
    // message with this number is the file's next content.
    void keep(std::u16string text, std::uint64_t number);

  private:
    void run();

    const std::filesystem::path path_;
    const FileEncoding encoding_;
    const std::function<void(const std::string&)> note_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::u16string> next_;  // given, not yet taken up
    std::uint64_t nextNumber_ = 0;
    std::u16string text_;  // the keeper's own: being written, or to be tried again
    std::uint64_t number_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace chatterwick::listen
