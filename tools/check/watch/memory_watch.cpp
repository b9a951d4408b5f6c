// The memory watch's bookkeeping, the same on both platforms: the table of
// blocks, their placement against inaccessible pages, and the replacements
// of the global memory functions. One lock guards the table: a plug-in's own
// threads may call the replacements at any time, during an export call or
// between calls.

#include "tools/check/watch/memory_watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "tools/check/watch/memory_watch_platform.h"
#include "tools/common/fixed_text.h"

namespace chatterwick::tool {
namespace {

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

// The watch's record of blocks, freed ones included, grows with every
// request; it is kept on pages of its own, outside the C runtime's heap, so
// that the heap's growth measured is the plug-in's alone. Nothing of it is
// given back: a freed block's record stays, and the little that is replaced
// (a role renamed, a table grown) is the run's.
class RecordPages {
  public:
    static void* take(std::size_t bytes) {
        static RecordPages pages;
        const std::lock_guard guard(pages.lock_);
        bytes = (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                alignof(std::max_align_t);
        if (bytes > pages.left_) {
            const std::size_t span =
                std::max(CHUNK, (bytes + pageSize() - 1) / pageSize() * pageSize());
            char* const chunk = reservePages(span);
            if (chunk == nullptr || !allowPages(chunk, span)) {
                throw std::bad_alloc();
            }
            pages.next_ = chunk;
            pages.left_ = span;
        }
        void* const at = pages.next_;
        pages.next_ += bytes;
        pages.left_ -= bytes;
        return at;
    }

  private:
    static constexpr std::size_t CHUNK = std::size_t{1} << 20;
    std::mutex lock_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

template <typename T>
struct RecordAllocator {
    using value_type = T;
    RecordAllocator() = default;
    template <typename U>
    RecordAllocator(const RecordAllocator<U>& /*other*/) {}
    T* allocate(std::size_t count) { return static_cast<T*>(RecordPages::take(count * sizeof(T))); }
    void deallocate(T* /*at*/, std::size_t /*count*/) {}
    template <typename U>
    bool operator==(const RecordAllocator<U>& /*other*/) const {
        return true;
    }
};

// A text of the record: a block's role, where it was freed.
class RecordText {
  public:
    RecordText& operator=(std::string_view text) {
        text_.assign(text.data(), text.size());
        return *this;
    }
    std::string str() const { return std::string(text_.data(), text_.size()); }
    std::string_view view() const { return {text_.data(), text_.size()}; }

  private:
    std::basic_string<char, std::char_traits<char>, RecordAllocator<char>> text_;
};

struct Block {
    BlockOwner owner = BlockOwner::host;
    char* data = nullptr;  // its first byte: the handle itself, unless moveable
    std::size_t size = 0;
    bool moveable = false;
    unsigned locks = 0;  // of a moveable block
    bool live = true;
    bool withHost = false;  // handed to the host
    unsigned frees = 0;
    char* pages = nullptr;  // the first of its pages; null for a plain block
    std::size_t pageBytes = 0;
    RecordText role;
    RecordText freedIn;
    bool overrunTold = false;
};

// A moveable block's handle: the address of a slot of its own, never the data's.
struct HandleSlot {
    void* unused[2];
};

struct WatchState {
    std::recursive_mutex lock;
    RealMemoryFunctions real{};
    bool watching = false;
    bool opening = false;  // prepared, and the library not yet watched
    std::string partlyBecause;
    int pluginDepth = 0;
    std::thread::id hostThread;  // the thread of the export calls
    std::string call;            // the export call the plug-in is in
    template <typename Key, typename Value>
    using RecordMap = std::unordered_map<Key, Value, std::hash<Key>, std::equal_to<Key>,
                                         RecordAllocator<std::pair<const Key, Value>>>;
    RecordMap<HGLOBAL, Block> blocks;
    RecordMap<const void*, HGLOBAL> moveableByData;
    std::vector<Finding> faults;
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

std::size_t bytesAfter(const Block& entry) {
    return entry.pages == nullptr
               ? 0
               : static_cast<std::size_t>(entry.pages + entry.pageBytes - entry.data) - entry.size;
}

// Whether the plug-in wrote into the bytes after the block's size.
bool writtenPastEnd(const Block& entry) {
    const auto* const after = reinterpret_cast<const unsigned char*>(entry.data) + entry.size;
    const std::size_t count = bytesAfter(entry);
    return std::any_of(after, after + count, [](unsigned char b) { return b != PAST_END_BYTE; });
}

void checkEnd(WatchState& watch, Block& entry) {
    if (entry.owner == BlockOwner::plugin && entry.live && !entry.overrunTold &&
        writtenPastEnd(entry)) {
        entry.overrunTold = true;
        watch.faults.push_back({Kind::writePastEnd, "the plug-in wrote past the end of " +
                                                        entry.role.str() + " (its size is " +
                                                        std::to_string(entry.size) + " bytes)"});
    }
}

// Where the plug-in is when one of its calls reaches the watch.
std::string whereNow(const WatchState& watch) {
    if (watch.opening) {
        return "while the library was being opened";
    }
    const bool hostThread = std::this_thread::get_id() == watch.hostThread;
    if (watch.pluginDepth > 0) {
        return hostThread ? "in " + watch.call : "in a thread of the plug-in during " + watch.call;
    }
    return hostThread ? "outside the export calls" : "in a thread of the plug-in between calls";
}

void release(Block& entry, std::string freedIn) {
    entry.live = false;
    entry.freedIn = freedIn;
    if (entry.pages != nullptr) {
        forbidPages(entry.pages, entry.pageBytes);
    }
    // A plain block is kept, never given back, so that its address is never
    // another block's.
}

std::string addressText(const void* block) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", block);
    return text;
}

using FaultText = FixedText<1024>;

// What an access at the address means for the watched blocks; false when
// it is none of theirs. In the fault's handler: nothing here allocates.
bool meaningOf(WatchState& watch, const void* address, int isWrite, FaultText& meaning) {
    const std::string_view access = isWrite == 1 ? "wrote" : isWrite == 0 ? "read" : "touched";
    const auto* const at = static_cast<const char*>(address);
    for (const auto& [block, entry] : watch.blocks) {
        if (entry.pages == nullptr || at < entry.pages ||
            at >= entry.pages + entry.pageBytes + pageSize()) {
            continue;
        }
        if (at >= entry.pages + entry.pageBytes) {
            meaning << "the plug-in " << access << " past the end of " << entry.role.view() << " ("
                    << entry.size << " bytes"
                    << (entry.owner == BlockOwner::host ? ", the count the host gave" : "") << ")";
            return true;
        }
        if (!entry.live) {
            meaning << "the plug-in " << access << " " << entry.role.view()
                    << " after it was freed (" << entry.freedIn.view() << ")";
            return true;
        }
    }
    return false;
}

// Takes the lock if it is free within the time, trying every millisecond
// (a plain try, which every thread checker sees, in a handler that may not wait).
bool lockedWithin(std::recursive_mutex& lock, int milliseconds) {
    for (int tried = 0; tried < milliseconds; ++tried) {
        if (lock.try_lock()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void observeFault(const void* address, int isWrite) {
    WatchState& watch = state();
    static FaultText meaning;  // not on the stack, which the fault may have nearly used up
    meaning = {};
    // The table is read once another thread lets go of it (or not at all,
    // if it never does).
    if (watch.tell == nullptr || !lockedWithin(watch.lock, 200)) {
        return;
    }
    const bool known = meaningOf(watch, address, isWrite, meaning);
    watch.lock.unlock();
    if (known) {
        watch.tell(meaning.view());
    }
}

// Gives the entry its bytes: placed against an inaccessible page while room
// lasts, a plain block of the platform after that.
bool giveData(WatchState& watch, UINT flags, std::size_t bytes, Block& entry) {
    entry.size = bytes;
    char* data = placeBlock(watch, bytes, PLUGIN_ALIGNMENT, entry);
    if (data != nullptr) {
        std::memset(data, (flags & GMEM_ZEROINIT) != 0 ? 0 : FRESH_BYTE, bytes);
    } else {
        entry.pages = nullptr;
        data = static_cast<char*>(watch.real.globalAlloc(flags & GMEM_ZEROINIT, bytes));
        if (data == nullptr) {
            return false;
        }
    }
    entry.data = data;
    return true;
}

// A new block of the plug-in's; its handle, or null.
HGLOBAL newPluginBlock(WatchState& watch, UINT flags, std::size_t bytes, std::string role) {
    Block entry;
    entry.owner = BlockOwner::plugin;
    entry.role = std::move(role);
    if (!giveData(watch, flags, bytes, entry)) {
        return nullptr;
    }
    entry.moveable = (flags & GMEM_MOVEABLE) != 0;
    const HGLOBAL handle =
        entry.moveable
            ? static_cast<HGLOBAL>(new (RecordPages::take(sizeof(HandleSlot))) HandleSlot)
            : entry.data;
    if (entry.moveable) {
        watch.moveableByData[entry.data] = handle;
    }
    watch.blocks[handle] = std::move(entry);
    return handle;
}

// The entry of a handle the plug-in passed, or null when it is not the watch's.
Block* knownBlock(WatchState& watch, HGLOBAL handle) {
    const auto found = watch.blocks.find(handle);
    return found == watch.blocks.end() ? nullptr : &found->second;
}

void faultOnFreed(WatchState& watch, const Block& entry, const char* call) {
    watch.faults.push_back(
        {Kind::useAfterFree, std::string(call) + " of " + entry.role.str() + " " + whereNow(watch) +
                                 ", after it was freed (" + entry.freedIn.str() + ")"});
}

}  // namespace

const Replacement* replacements() {
    static const Replacement all[REPLACED_COUNT] = {
        {"GlobalAlloc", reinterpret_cast<void*>(&watchedGlobalAlloc)},
        {"GlobalFree", reinterpret_cast<void*>(&watchedGlobalFree)},
        {"GlobalReAlloc", reinterpret_cast<void*>(&watchedGlobalReAlloc)},
        {"GlobalSize", reinterpret_cast<void*>(&watchedGlobalSize)},
        {"GlobalLock", reinterpret_cast<void*>(&watchedGlobalLock)},
        {"GlobalUnlock", reinterpret_cast<void*>(&watchedGlobalUnlock)},
        {"GlobalHandle", reinterpret_cast<void*>(&watchedGlobalHandle)},
        {"GlobalFlags", reinterpret_cast<void*>(&watchedGlobalFlags)},
    };
    return all;
}

HGLOBAL WINAPI watchedGlobalAlloc(UINT flags, SIZE_T bytes) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    return newPluginBlock(watch, flags, bytes, "a block the plug-in allocated " + whereNow(watch));
}

HGLOBAL WINAPI watchedGlobalFree(HGLOBAL block) {
    WatchState& watch = state();
    if (block == nullptr) {
        return nullptr;
    }
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        if (platformKnowsBlock(watch.real, block)) {
            return watch.real.globalFree(block);
        }
        watch.faults.push_back(
            {Kind::freeOfNoBlock, "GlobalFree of " + addressText(block) + " " + whereNow(watch) +
                                      ", which is no block of GlobalAlloc (malloc'd or static "
                                      "memory?)"});
        return block;  // left alone: freeing it would corrupt the heap
    }
    if (++entry->frees > 1 || !entry->live) {
        watch.faults.push_back({Kind::doubleFree, "GlobalFree of " + entry->role.str() +
                                                      " again: it was freed twice (first " +
                                                      entry->freedIn.str() + ")"});
        return block;
    }
    checkEnd(watch, *entry);
    release(*entry, whereNow(watch));
    return nullptr;
}

// A fixed block moves only with GMEM_MOVEABLE (the platform's rule), and a
// watched one never grows where it is: it ends against an inaccessible page.
HGLOBAL WINAPI watchedGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return watch.real.globalReAlloc(block, bytes, flags);
    }
    if (!entry->live) {
        faultOnFreed(watch, *entry, "GlobalReAlloc");
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((flags & GMEM_MODIFY) != 0) {
        return block;
    }
    if (!entry->moveable && (flags & GMEM_MOVEABLE) == 0 && bytes > entry->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    checkEnd(watch, *entry);
    const std::string where = whereNow(watch);
    Block grown;
    grown.owner = BlockOwner::plugin;
    grown.role =
        std::string(entry->owner == BlockOwner::plugin
                        ? entry->role.str()
                        : "a block the plug-in made of " + entry->role.str() + " " + where) +
        " (grown with GlobalReAlloc)";
    grown.moveable = entry->moveable;
    grown.locks = entry->locks;
    if (!giveData(watch, flags & GMEM_ZEROINIT, bytes, grown)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(grown.data, entry->data, std::min<std::size_t>(entry->size, bytes));
    // The old bytes stay known as a freed block, under their own address.
    Block old = std::move(*entry);
    ++old.frees;
    release(old, "by GlobalReAlloc " + where);
    old.moveable = false;
    old.locks = 0;
    char* const oldData = old.data;
    watch.blocks[oldData] = std::move(old);
    if (!grown.moveable) {
        char* const data = grown.data;
        watch.blocks[data] = std::move(grown);
        return data;
    }
    // A moveable block keeps its handle.
    watch.moveableByData.erase(oldData);
    watch.moveableByData[grown.data] = block;
    watch.blocks[block] = std::move(grown);
    return block;
}

SIZE_T WINAPI watchedGlobalSize(HGLOBAL block) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    const Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return watch.real.globalSize(block);
    }
    if (!entry->live) {
        faultOnFreed(watch, *entry, "GlobalSize");
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

LPVOID WINAPI watchedGlobalLock(HGLOBAL block) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return watch.real.globalLock(block);
    }
    if (!entry->live) {
        faultOnFreed(watch, *entry, "GlobalLock");
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    platform::countLock(entry->moveable, entry->locks);
    return entry->data;
}

BOOL WINAPI watchedGlobalUnlock(HGLOBAL block) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return watch.real.globalUnlock(block);
    }
    if (!entry->live) {
        faultOnFreed(watch, *entry, "GlobalUnlock");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return platform::countUnlock(entry->moveable, entry->locks);
}

HGLOBAL WINAPI watchedGlobalHandle(const void* address) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    if (const auto moveable = watch.moveableByData.find(address);
        moveable != watch.moveableByData.end()) {
        return moveable->second;
    }
    const HGLOBAL handle = const_cast<void*>(address);
    const Block* const entry = knownBlock(watch, handle);
    if (entry == nullptr) {
        return watch.real.globalHandle(address);
    }
    return entry->live ? handle : nullptr;
}

UINT WINAPI watchedGlobalFlags(HGLOBAL block) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    const Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return watch.real.globalFlags(block);
    }
    if (!entry->live) {
        faultOnFreed(watch, *entry, "GlobalFlags");
        return GMEM_INVALID_HANDLE;
    }
    return entry->locks;
}

void MemoryWatch::prepare() {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    watch.hostThread = std::this_thread::get_id();
    redirectBeforeOpening(watch.real);
    watch.opening = watch.real.globalAlloc != nullptr;
}

std::string MemoryWatch::watch(const hostkit::PluginLibrary& library) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    watch.hostThread = std::this_thread::get_id();
    Redirection redirection = redirectGlobalMemory(library, watch.real);
    watch.opening = false;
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
    const std::lock_guard guard(watch.lock);
    if (watch.pluginDepth++ == 0) {
        watch.call = std::move(call);
    }
}

void MemoryWatch::leavePlugin() {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    --watch.pluginDepth;
}

HGLOBAL MemoryWatch::hostBlock(std::string_view bytes, std::string role) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block entry;
    entry.owner = BlockOwner::host;
    entry.size = bytes.size();
    entry.role = std::move(role);
    char* block = nullptr;
    // The plug-in must free the block through the watch: only then may it be
    // anything but the platform's own.
    if (watch.watching) {
        block = placeBlock(watch, bytes.size(), 1, entry);
    }
    if (block == nullptr) {
        entry.pages = nullptr;
        const auto allocate =
            watch.real.globalAlloc != nullptr ? watch.real.globalAlloc : &GlobalAlloc;
        block = static_cast<char*>(allocate(GMEM_FIXED, bytes.empty() ? 1 : bytes.size()));
        if (block == nullptr) {
            return nullptr;
        }
    }
    block[0] = '\0';
    if (!bytes.empty()) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    entry.data = block;
    watch.blocks[block] = std::move(entry);
    return block;
}

void MemoryWatch::freeAsHost(HGLOBAL block) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry != nullptr && entry->live) {
        release(*entry, "by the host");
    }
    // A block of unknown origin is left alone: freeing it could corrupt the heap.
}

MemoryWatch::BlockState MemoryWatch::stateOf(HGLOBAL block) const {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    const Block* const entry = knownBlock(watch, block);
    if (entry == nullptr) {
        return {};
    }
    return {true, entry->owner, entry->size, entry->live, entry->frees, entry->moveable};
}

std::vector<Finding> MemoryWatch::takeFaults() {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    return std::exchange(watch.faults, {});
}

std::size_t MemoryWatch::liveBlocksOfPlugin() const {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    std::size_t count = 0;
    for (const auto& [block, entry] : watch.blocks) {
        count += entry.owner == BlockOwner::plugin && entry.live && !entry.withHost ? 1 : 0;
    }
    return count;
}

std::size_t MemoryWatch::liveBytesOfPlugin() const {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    std::size_t bytes = 0;
    for (const auto& [block, entry] : watch.blocks) {
        bytes +=
            entry.owner == BlockOwner::plugin && entry.live && !entry.withHost ? entry.size : 0;
    }
    return bytes;
}

void MemoryWatch::handedToHost(HGLOBAL block, std::string role) {
    WatchState& watch = state();
    const std::lock_guard guard(watch.lock);
    Block* const entry = knownBlock(watch, block);
    if (entry != nullptr) {
        entry->withHost = true;
        entry->role = std::move(role);
        checkEnd(watch, *entry);
    }
}

void MemoryWatch::onAccessFault(void (*tell)(std::string_view meaning)) {
    state().tell = tell;
}

}  // namespace chatterwick::tool
