#pragma once
// Watches the memory contract between host and plug-in: every block the
// plug-in takes with GlobalAlloc (from any of its threads, at any time after
// the watch was prepared), what it does with it (GlobalFree, GlobalReAlloc,
// GlobalSize, GlobalLock, GlobalUnlock, GlobalHandle, GlobalFlags, with the
// platform's meaning), and every block the host hands it. On Linux the
// stand-in's functions report each call from before the library is opened;
// on Windows the plug-in's routes to them (its imports by name or ordinal,
// delay-loaded ones, GetProcAddress) are redirected here once it is open, and
// a block it took before (in DllMain) is left to the platform.
//
// Each watched block ends against an inaccessible page, so that a read past
// its end faults at once; the few bytes an aligned block of the plug-in has
// beyond its size hold a known pattern, so that a write past it is seen when
// the block is handed to the host or freed.
// Freed blocks are made inaccessible and never reused: a read after the free
// faults, and a second free of the same block is seen as such however late.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/plugin_library.h"
#include "platform/win32_api.h"
#include "tools/check/report/finding.h"

namespace chatterwick::tool {

enum class BlockOwner { host, plugin };

class MemoryWatch {
  public:
    // Before the library is opened: takes what the platform lets be taken
    // of its calls from the start.
    void prepare();
    // Starts watching the library's calls; the empty text, or why the
    // contract cannot be watched (faults then go unseen).
    std::string watch(const hostkit::PluginLibrary& library);
    bool watching() const;
    // Why the watch sees only part of the plug-in's calls; empty when it sees all.
    const std::string& partlyBecause() const;

    // Brackets each export call: only calls the plug-in makes in between
    // are its own. `call` names it in the watch's messages ("request 3").
    void enterPlugin(std::string call);
    void leavePlugin();

    // A block the host allocates for the plug-in, to be freed by it; `role`
    // names it in messages ("the request block of request 3").
    HGLOBAL hostBlock(std::string_view bytes, std::string role);
    // Frees a block the plug-in handed over, as the host does.
    void freeAsHost(HGLOBAL block);

    struct BlockState {
        bool known = false;  // allocated with GlobalAlloc while watched
        BlockOwner owner = BlockOwner::host;
        std::size_t size = 0;
        bool live = false;
        unsigned frees = 0;     // GlobalFree calls the plug-in made on it
        bool moveable = false;  // its handle is not its address
    };
    BlockState stateOf(HGLOBAL block) const;

    // Faults seen in the plug-in's own calls since the last take (a free of a block that is no
    // GlobalAlloc block, or of one already freed; a write past a block's end; a block used after
    // its free).
    std::vector<Finding> takeFaults();
    // Bytes and blocks the plug-in allocated that are still live and were
    // never handed to the host.
    std::size_t liveBlocksOfPlugin() const;
    std::size_t liveBytesOfPlugin() const;
    // A block the plug-in handed to the host as its `role` ("the answer block
    // of request 3"); a write past its size so far is a fault.
    void handedToHost(HGLOBAL block, std::string role);

    // Calls `tell` with what an access fault at a watched block means (a read
    // past the end of the request block, say) before the fault ends the
    // process as it would have anyway. It is called in the fault's handler:
    // it may not allocate (the text it gets is in fixed storage).
    void onAccessFault(void (*tell)(std::string_view meaning));
};

}  // namespace chatterwick::tool
