#pragma once
// Watches the memory contract between host and plug-in: every block the
// plug-in allocates and frees with GlobalAlloc and GlobalFree, and every
// block the host hands it. On Linux the stand-in's allocator reports each
// call; on Windows the plug-in's imports of the two functions are redirected
// here. Blocks the plug-in frees are kept, never reused, so that a second
// free of the same block is seen as such.

#include <cstddef>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "platform/win32_api.h"

namespace chatterwick::hostkit {

enum class BlockOwner { host, plugin };

class MemoryWatch {
  public:
    // Starts watching the library's calls; the empty text, or why the
    // contract cannot be watched (faults then go unseen).
    std::string watch(const PluginLibrary& library);
    bool watching() const;

    // Brackets each export call: only calls the plug-in makes in between
    // are its own.
    void enterPlugin();
    void leavePlugin();

    // A block the host allocates for the plug-in, to be freed by it.
    HGLOBAL hostBlock(std::string_view bytes);
    // Frees a block the plug-in handed over, as the host does.
    void freeAsHost(HGLOBAL block);

    struct BlockState {
        bool known = false;  // allocated with GlobalAlloc while watched
        BlockOwner owner = BlockOwner::host;
        std::size_t size = 0;
        bool live = false;
        unsigned frees = 0;  // GlobalFree calls the plug-in made on it
    };
    BlockState stateOf(HGLOBAL block) const;

    // Faults seen in the plug-in's own calls since the last take (a free of a
    // block that is no GlobalAlloc block, or of one already freed).
    std::vector<std::string> takeFaults();
    // Bytes and blocks the plug-in allocated that are still live and were
    // never handed to the host.
    std::size_t liveBlocksOfPlugin() const;
    std::size_t liveBytesOfPlugin() const;
    // A block the plug-in handed to the host as its answer.
    void handedToHost(HGLOBAL block);
};

}  // namespace chatterwick::hostkit
