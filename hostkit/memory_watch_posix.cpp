// The memory watch on the stand-in: its allocator hands every GlobalAlloc
// and GlobalFree of the process to the replacements.

#include "hostkit/memory_watch_platform.h"
#include "platform/peer_api.h"

namespace chatterwick::hostkit {

std::string redirectGlobalMemory(const PluginLibrary& /*library*/, RealMemoryFunctions& real) {
    const platform::GlobalMemoryFunctions previous =
        platform::replaceGlobalMemory({&watchedGlobalAlloc, &watchedGlobalFree});
    real = {previous.globalAlloc, previous.globalFree};
    return {};
}

}  // namespace chatterwick::hostkit
