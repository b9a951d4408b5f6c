// The memory watch's bookkeeping, the same on both platforms: the table of
// blocks and the two replacements of GlobalAlloc and GlobalFree.

#include "hostkit/memory_watch.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "hostkit/memory_watch_platform.h"

namespace chatterwick::hostkit {
namespace {

// Keeps one process-wide table of global memory blocks and judges the plug-in's allocations and
// frees against it. Once MemoryWatch::watch has stored the real functions, the two replacements
// record and check calls made between enterPlugin and leavePlugin and pass other calls through. A
// free by the plug-in only marks the table entry; the memory itself is given back in freeAsHost,
// which also drops the entry. MemoryWatch objects hold no data of their own, so they share this
// state, and faults and counts carry over from one object to the next.
struct Block {
    BlockOwner owner;
    std::size_t size;
    bool live;
    bool withHost;  // handed to the host
    unsigned frees;
};

struct WatchState {
    // Both pointers are null until watch has run; hostBlock and freeAsHost then fall back to the
    // platform functions, while the replacements rely on them being set.
    RealMemoryFunctions real{};
    bool watching = false;
    // A depth rather than a flag, so that nested export calls still count as the plug-in's until
    // the outermost one has returned.
    int pluginDepth = 0;
    std::unordered_map<HGLOBAL, Block> blocks;
    std::vector<std::string> faults;
};

// Never destroyed: the plug-in may call the replacements from process exit.
WatchState& state() {
    static auto& watch = *new WatchState;
    return watch;
}

std::string addressText(HGLOBAL block) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", block);
    return text;
}

}  // namespace

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes) {
    WatchState& watch = state();
    const HGLOBAL block = watch.real.globalAlloc(flags, bytes);
    // Allocations outside a plug-in call come from the host or its runtime and stay out of the
    // table.
    if (block != nullptr && watch.pluginDepth > 0) {
        watch.blocks[block] = {BlockOwner::plugin, bytes, true, false, 0};
        // GMEM_FIXED is 0, so it cannot be tested as a bit; the moveable bit is tested instead.
        // Flags 0x40 (zeroed, fixed) pass, 0x42 is reported. The block is recorded and returned
        // either way.
        if ((flags & 0x0002) != 0) {  // GMEM_MOVEABLE: the handle is no address
            watch.faults.push_back("GlobalAlloc without GMEM_FIXED (flags " +
                                   std::to_string(flags) + ")");
        }
    }
    return block;
}

HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block) {
    WatchState& watch = state();
    if (watch.pluginDepth == 0 || block == nullptr) {
        // Null is GlobalFree's success value, so freeing null reports success without a call of
        // the real function.
        return block == nullptr ? nullptr : watch.real.globalFree(block);
    }
    const auto entry = watch.blocks.find(block);
    if (entry == watch.blocks.end()) {
        watch.faults.push_back("GlobalFree of " + addressText(block) +
                               ", which is no block of GlobalAlloc (malloc'd or static memory?)");
        // Returning the handle is how GlobalFree reports failure, so the plug-in sees what a
        // failed free looks like.
        return block;  // left alone: freeing it would corrupt the heap
    }
    // The count rises before the test: the first free makes it 1 and passes, the second makes it 2
    // and is reported. stateOf therefore shows the refused frees as well.
    if (++entry->second.frees > 1 || !entry->second.live) {
        watch.faults.push_back("GlobalFree of the block " + addressText(block) +
                               " again: it was freed twice");
        return block;
    }
    // The real GlobalFree is not called here. The address stays taken, so a later allocation
    // cannot receive it and hide a second free behind a new entry.
    entry->second.live = false;  // kept, so that a second free is seen
    return nullptr;
}

std::string MemoryWatch::watch(const PluginLibrary& library) {
    WatchState& watch = state();
    std::string error = redirectGlobalMemory(library, watch.real);
    watch.watching = error.empty();
    return error;
}

bool MemoryWatch::watching() const {
    return state().watching;
}

void MemoryWatch::enterPlugin() {
    ++state().pluginDepth;
}

void MemoryWatch::leavePlugin() {
    --state().pluginDepth;
}

HGLOBAL MemoryWatch::hostBlock(std::string_view bytes) {
    WatchState& watch = state();
    const GlobalAllocFunction allocate =
        watch.real.globalAlloc != nullptr ? watch.real.globalAlloc : &GlobalAlloc;
    // One byte is requested for empty input to get a real block, yet the table records the size as
    // 0, the length the host asked for.
    const HGLOBAL block = allocate(GMEM_FIXED, bytes.empty() ? 1 : bytes.size());
    if (block != nullptr) {
        if (!bytes.empty()) {
            std::memcpy(block, bytes.data(), bytes.size());
        }
        watch.blocks[block] = {BlockOwner::host, bytes.size(), true, false, 0};
    }
    return block;
}

void MemoryWatch::freeAsHost(HGLOBAL block) {
    WatchState& watch = state();
    const auto entry = watch.blocks.find(block);
    if (entry != watch.blocks.end()) {
        entry->second.live = false;
        const GlobalFreeFunction release =
            watch.real.globalFree != nullptr ? watch.real.globalFree : &GlobalFree;
        // This is the block's first real release even if the plug-in freed it before, because the
        // replacement only marked it. The entry goes too, since the heap may now hand out the same
        // address again.
        release(block);
        watch.blocks.erase(entry);
    }
    // A block of unknown origin is left alone: freeing it could corrupt the heap.
}

MemoryWatch::BlockState MemoryWatch::stateOf(HGLOBAL block) const {
    const auto& blocks = state().blocks;
    const auto entry = blocks.find(block);
    if (entry == blocks.end()) {
        return {};
    }
    return {true, entry->second.owner, entry->second.size, entry->second.live, entry->second.frees};
}

std::vector<std::string> MemoryWatch::takeFaults() {
    return std::exchange(state().faults, {});
}

std::size_t MemoryWatch::liveBlocksOfPlugin() const {
    std::size_t count = 0;
    for (const auto& [block, entry] : state().blocks) {
        // Three conditions must hold: of blocks with 10, 20 and 30 bytes, where the second was
        // freed and the third handed to the host, one block counts here and liveBytesOfPlugin
        // gives 10.
        count += entry.owner == BlockOwner::plugin && entry.live && !entry.withHost ? 1 : 0;
    }
    return count;
}

std::size_t MemoryWatch::liveBytesOfPlugin() const {
    std::size_t bytes = 0;
    for (const auto& [block, entry] : state().blocks) {
        bytes +=
            entry.owner == BlockOwner::plugin && entry.live && !entry.withHost ? entry.size : 0;
    }
    return bytes;
}

void MemoryWatch::handedToHost(HGLOBAL block) {
    const auto entry = state().blocks.find(block);
    if (entry != state().blocks.end()) {
        entry->second.withHost = true;
    }
}

}  // namespace chatterwick::hostkit
