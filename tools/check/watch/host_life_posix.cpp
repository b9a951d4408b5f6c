// A host's life after the release on Linux: its thread waits for the next
// event, while what the plug-in left (a thread, a timer) runs where the
// library was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tools/check/watch/host_life.h"

namespace chatterwick::tool {

std::optional<HostLifeEnded> liveOnAsAHost(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
    return std::nullopt;
}

HostFile::HostFile() : file_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

HostFile::~HostFile() {
    if (stillOpen()) {
        close(static_cast<int>(file_));
    }
}

bool HostFile::stillOpen() const {
    struct stat status {};
    return file_ >= 0 && fstat(static_cast<int>(file_), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace chatterwick::tool
