// The memory watch's bookkeeping, the same on both platforms: the table of
// blocks, their placement against inaccessible pages, and the two
// replacements of GlobalAlloc and GlobalFree.

#include "tools/check/memory_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "tools/check/fixed_text.h"
#include "tools/check/memory_watch_platform.h"

namespace chatterwick::tool {
namespace {

constexpr UINT GMEM_MOVEABLE_FLAG = 0x0002;
constexpr UINT GMEM_ZEROINIT_FLAG = 0x0040;
// What a block of the plug-in holds before it writes, unless it asked for
// zeros, and what the bytes after its size hold.
constexpr unsigned char FRESH_BYTE = 0xa5;
constexpr unsigned char PAST_END_BYTE = 0xfd;
// The alignment the platform's GlobalAlloc gives, kept for the plug-in's blocks.
constexpr std::size_t PLUGIN_ALIGNMENT = 2 * sizeof(void*);
// Address room reserved at a time, and in all: beyond it blocks are plain
// GlobalAlloc blocks, still counted but with no inaccessible page after them.
constexpr std::size_t CHUNK_BYTES = std::size_t{16} << 20;
constexpr std::size_t PLACED_BUDGET =
    sizeof(void*) == 4 ? std::size_t{384} << 20 : std::size_t{4} << 30;

struct Block {
    BlockOwner owner = BlockOwner::host;
    std::size_t size = 0;
    bool live = true;
    bool withHost = false;  // handed to the host
    unsigned frees = 0;
    char* pages = nullptr;  // the first of its pages; null for a plain block
    std::size_t pageBytes = 0;
    std::string role;
    std::string freedIn;
    bool overrunTold = false;
};

struct WatchState {
    RealMemoryFunctions real{};
    bool watching = false;
    std::string partlyBecause;
    int pluginDepth = 0;
    std::string call;  // the export call the plug-in is in
    std::unordered_map<HGLOBAL, Block> blocks;
    std::vector<std::string> faults;
    char* chunk = nullptr;
    std::size_t chunkLeft = 0;
    std::size_t placedTotal = 0;
    void (*tell)(std::string_view) = nullptr;
};

// Never destroyed: the plug-in may call the replacements from process exit.
WatchState& state() {
    static auto& watch = *new WatchState;
    return watch;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// A block of `size` bytes whose room (`size` rounded up to `alignment`) ends
// where an inaccessible page begins; null when no room can be had.
char* placeBlock(WatchState& watch, std::size_t size, std::size_t alignment, Block& entry) {
    const std::size_t page = pageSize();
    if (size > PLACED_BUDGET) {
        return nullptr;
    }
    const std::size_t room = roundUp(std::max<std::size_t>(size, 1), alignment);
    const std::size_t dataBytes = roundUp(room, page);
    const std::size_t span = dataBytes + page;
    if (watch.chunkLeft < span) {
        const std::size_t reserved = std::max(CHUNK_BYTES, span);
        if (watch.placedTotal + reserved > PLACED_BUDGET) {
            return nullptr;
        }
        char* const chunk = reservePages(reserved);
        if (chunk == nullptr) {
            return nullptr;
        }
        watch.placedTotal += reserved;
        watch.chunk = chunk;
        watch.chunkLeft = reserved;
    }
    char* const at = watch.chunk;
    if (!allowPages(at, dataBytes)) {
        return nullptr;
    }
    watch.chunk += span;
    watch.chunkLeft -= span;
    entry.pages = at;
    entry.pageBytes = dataBytes;
    char* const block = at + dataBytes - room;
    std::memset(block + size, PAST_END_BYTE, room - size);
    return block;
}

std::size_t bytesAfter(const Block& entry, HGLOBAL block) {
    return entry.pages == nullptr ? 0
                                  : static_cast<std::size_t>(entry.pages + entry.pageBytes -
                                                             static_cast<char*>(block)) -
                                        entry.size;
}

// Whether the plug-in wrote into the bytes after the block's size.
bool writtenPastEnd(const Block& entry, HGLOBAL block) {
    const auto* const after = static_cast<const unsigned char*>(block) + entry.size;
    const std::size_t count = bytesAfter(entry, block);
    return std::any_of(after, after + count, [](unsigned char b) { return b != PAST_END_BYTE; });
}

void checkEnd(WatchState& watch, Block& entry, HGLOBAL block) {
    if (entry.owner == BlockOwner::plugin && entry.live && !entry.overrunTold &&
        writtenPastEnd(entry, block)) {
        entry.overrunTold = true;
        watch.faults.push_back("the plug-in wrote past the end of " + entry.role +
                               " (its size is " + std::to_string(entry.size) + " bytes)");
    }
}

void release(WatchState& watch, Block& entry) {
    entry.live = false;
    entry.freedIn = watch.pluginDepth > 0 ? watch.call : "by the host";
    if (entry.pages != nullptr) {
        forbidPages(entry.pages, entry.pageBytes);
    }
    // A plain block is kept, never given back, so that its address is never
    // another block's.
}

std::string addressText(HGLOBAL block) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", block);
    return text;
}

using FaultText = FixedText<1024>;

// What an access at the address means for the watched blocks; false when
// it is none of theirs. In the fault's handler: nothing here allocates.
bool meaningOf(const void* address, int isWrite, FaultText& meaning) {
    const std::string_view access = isWrite == 1 ? "wrote" : isWrite == 0 ? "read" : "touched";
    const auto* const at = static_cast<const char*>(address);
    for (const auto& [block, entry] : state().blocks) {
        if (entry.pages == nullptr || at < entry.pages ||
            at >= entry.pages + entry.pageBytes + pageSize()) {
            continue;
        }
        if (at >= entry.pages + entry.pageBytes) {
            meaning << "the plug-in " << access << " past the end of " << entry.role << " ("
                    << entry.size << " bytes"
                    << (entry.owner == BlockOwner::host ? ", the count the host gave" : "") << ")";
            return true;
        }
        if (!entry.live) {
            meaning << "the plug-in " << access << " " << entry.role << " after it was freed ("
                    << entry.freedIn << ")";
            return true;
        }
    }
    return false;
}

void observeFault(const void* address, int isWrite) {
    WatchState& watch = state();
    static FaultText meaning;  // not on the stack, which the fault may have nearly used up
    meaning = {};
    if (watch.tell != nullptr && meaningOf(address, isWrite, meaning)) {
        watch.tell(meaning.view());
    }
}

}  // namespace

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes) {
    WatchState& watch = state();
    if (watch.pluginDepth == 0) {
        return watch.real.globalAlloc(flags, bytes);
    }
    Block entry;
    entry.owner = BlockOwner::plugin;
    entry.size = bytes;
    entry.role = "a block the plug-in allocated in " + watch.call;
    HGLOBAL block = placeBlock(watch, bytes, PLUGIN_ALIGNMENT, entry);
    if (block != nullptr) {
        if ((flags & GMEM_ZEROINIT_FLAG) == 0) {
            std::memset(block, FRESH_BYTE, bytes);
        }
    } else {
        entry.pages = nullptr;
        block = watch.real.globalAlloc(flags, bytes);
        if (block == nullptr) {
            return nullptr;
        }
    }
    watch.blocks[block] = std::move(entry);
    if ((flags & GMEM_MOVEABLE_FLAG) != 0) {  // the handle would be no address
        watch.faults.push_back("GlobalAlloc without GMEM_FIXED (flags " + std::to_string(flags) +
                               ")");
    }
    return block;
}

HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block) {
    WatchState& watch = state();
    if (block == nullptr) {
        return nullptr;
    }
    const auto entry = watch.blocks.find(block);
    if (watch.pluginDepth == 0) {
        if (entry == watch.blocks.end()) {
            return watch.real.globalFree(block);
        }
        if (entry->second.live) {
            release(watch, entry->second);
        }
        return nullptr;
    }
    if (entry == watch.blocks.end()) {
        watch.faults.push_back("GlobalFree of " + addressText(block) +
                               ", which is no block of GlobalAlloc (malloc'd or static memory?)");
        return block;  // left alone: freeing it would corrupt the heap
    }
    if (++entry->second.frees > 1 || !entry->second.live) {
        watch.faults.push_back("GlobalFree of " + entry->second.role +
                               " again: it was freed twice (first " + entry->second.freedIn + ")");
        return block;
    }
    checkEnd(watch, entry->second, block);
    release(watch, entry->second);
    entry->second.freedIn = "in " + watch.call;
    return nullptr;
}

std::string MemoryWatch::watch(const hostkit::PluginLibrary& library) {
    WatchState& watch = state();
    Redirection redirection = redirectGlobalMemory(library, watch.real);
    watch.watching = redirection.error.empty();
    watch.partlyBecause = std::move(redirection.partlyBecause);
    if (watch.watching) {
        observeAccessFaults(&observeFault);
    }
    return redirection.error;
}

bool MemoryWatch::watching() const {
    return state().watching;
}

const std::string& MemoryWatch::partlyBecause() const {
    return state().partlyBecause;
}

void MemoryWatch::enterPlugin(std::string call) {
    WatchState& watch = state();
    if (watch.pluginDepth++ == 0) {
        watch.call = std::move(call);
    }
}

void MemoryWatch::leavePlugin() {
    --state().pluginDepth;
}

HGLOBAL MemoryWatch::hostBlock(std::string_view bytes, std::string role) {
    WatchState& watch = state();
    Block entry;
    entry.owner = BlockOwner::host;
    entry.size = bytes.size();
    entry.role = std::move(role);
    HGLOBAL block = nullptr;
    // The plug-in must free the block through the watch: only then may it be
    // anything but the platform's own.
    if (watch.watching) {
        block = placeBlock(watch, bytes.size(), 1, entry);
    }
    if (block == nullptr) {
        entry.pages = nullptr;
        const GlobalAllocFunction allocate =
            watch.real.globalAlloc != nullptr ? watch.real.globalAlloc : &GlobalAlloc;
        block = allocate(GMEM_FIXED, bytes.empty() ? 1 : bytes.size());
        if (block == nullptr) {
            return nullptr;
        }
    }
    static_cast<char*>(block)[0] = '\0';
    if (!bytes.empty()) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    watch.blocks[block] = std::move(entry);
    return block;
}

void MemoryWatch::freeAsHost(HGLOBAL block) {
    WatchState& watch = state();
    const auto entry = watch.blocks.find(block);
    if (entry != watch.blocks.end() && entry->second.live) {
        release(watch, entry->second);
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

void MemoryWatch::handedToHost(HGLOBAL block, std::string role) {
    WatchState& watch = state();
    const auto entry = watch.blocks.find(block);
    if (entry != watch.blocks.end()) {
        entry->second.withHost = true;
        entry->second.role = std::move(role);
        checkEnd(watch, entry->second, block);
    }
}

void MemoryWatch::onAccessFault(void (*tell)(std::string_view meaning)) {
    state().tell = tell;
}

}  // namespace chatterwick::tool
