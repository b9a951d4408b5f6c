// A host's life after the release on Linux: its thread waits for the next
// event, while what the plug-in left (a thread, a timer) runs where the
// library was.

#include <thread>

#include "tools/check/watch/host_life.h"

namespace chatterwick::tool {

std::optional<HostLifeEnded> liveOnAsAHost(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
    return std::nullopt;
}

}  // namespace chatterwick::tool
