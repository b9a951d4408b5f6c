// The plug-in driven by one check, with the memory contract judged at every call.

#include "tools/check/plugin_under_check.h"

#include <algorithm>

namespace chatterwick::tool {
namespace {

// A request as a report of a hang or a crash names it: its first line and its ID.
std::string summaryOf(std::string_view bytes) {
    // Limits the first line and the ID to 40 bytes each. When no line break is found, npos is the
    // larger value and min picks this limit.
    constexpr std::size_t SHOWN = 40;
    const std::string_view first = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), SHOWN));
    std::string summary = "\"" + std::string(first) + "\"";
    // The line break in the search text ties the match to the start of a header line. The 6 below
    // is the length of that text, CR and LF included.
    if (const std::size_t id = bytes.find("\r\nID: "); id != std::string_view::npos) {
        const std::string_view value = bytes.substr(id + 6);
        summary +=
            ", ID " + std::string(value.substr(0, std::min(value.find_first_of("\r\n"), SHOWN)));
    }
    return summary;
}

}  // namespace

std::string PluginUnderCheck::open() {
    if (std::string error = library_.open(); !error.empty()) {
        return error;
    }
    // A failed watch does not fail the opening: its reason is kept in unwatched_ and the plug-in
    // is driven without the memory checks.
    unwatched_ = watch_.watch(library_);
    opened_ = true;
    return {};
}

void PluginUnderCheck::step(const char* exportName, const std::string& about) {
    // Announced before the call is made, so that a hang or crash inside it can be told by this
    // step. The number stays in steps_ for the faults found afterwards.
    announce_(std::string(exportName) + " at step " + std::to_string(++steps_) +
              (about.empty() ? "" : " (" + about + ")"));
}

void PluginUnderCheck::collectFaults() {
    // takeFaults empties the watch's list, so a fault is taken over once, with the number of the
    // current step.
    for (std::string& fault : watch_.takeFaults()) {
        faults_.push_back("step " + std::to_string(steps_) + ": " + std::move(fault));
    }
}

std::string PluginUnderCheck::firstFault() {
    collectFaults();
    return faults_.empty() ? std::string() : faults_.front();
}

BOOL PluginUnderCheck::load(const std::optional<std::string>& directory) {
    const HGLOBAL block = directory ? watch_.hostBlock(*directory) : nullptr;
    step("load");
    // Between enterPlugin and leavePlugin allocations and frees count as the plug-in's. The host's
    // block is made before this, so it is not taken for one of them.
    watch_.enterPlugin();
    const BOOL result =
        library_.load(block, directory ? static_cast<std::int32_t>(directory->size()) : 0);
    watch_.leavePlugin();
    collectFaults();
    // The plug-in owns the block once it is passed. Without the watch its free would go unseen, so
    // nothing is judged then.
    if (block != nullptr && watch_.watching() && watch_.stateOf(block).live) {
        faults_.push_back("step " + std::to_string(steps_) +
                          ": the load block was not freed (the plug-in must free it with "
                          "GlobalFree)");
    }
    return result;
}

PluginAnswer PluginUnderCheck::request(std::string_view bytes,
                                       std::optional<std::int32_t> givenCount) {
    const HGLOBAL block = watch_.hostBlock(bytes);
    std::int32_t count = givenCount.value_or(static_cast<std::int32_t>(bytes.size()));
    // Kept before the call, because count carries the request's length in and the answer's length
    // out.
    const auto countGiven = static_cast<std::size_t>(count);
    step("request", summaryOf(bytes));
    watch_.enterPlugin();
    const HGLOBAL answer = library_.request(block, &count);
    watch_.leavePlugin();
    collectFaults();
    if (watch_.watching() && watch_.stateOf(block).live) {
        faults_.push_back("step " + std::to_string(steps_) +
                          ": the request block was not freed (the plug-in must free it with "
                          "GlobalFree)");
    }
    PluginAnswer result;
    if (answer == nullptr) {
        return result;
    }
    judgeAnswer(answer, count, countGiven);
    result.hasBlock = true;
    const hostkit::MemoryWatch::BlockState state = watch_.stateOf(answer);
    // Bytes are copied only from a live block that holds at least count of them. The terminating
    // zero is not needed here: a 5-byte block with count 5 is copied, though judgeAnswer reports
    // it. Without the watch only the count's sign can be checked.
    const bool readable =
        count >= 0 && (!watch_.watching() || (state.known && state.live &&
                                              state.size >= static_cast<std::size_t>(count)));
    if (readable) {
        result.bytes.assign(static_cast<const char*>(answer), static_cast<std::size_t>(count));
    }
    // Comes after the judging and the copy, since the release can make the block's pages
    // inaccessible.
    watch_.freeAsHost(answer);
    return result;
}

void PluginUnderCheck::judgeAnswer(HGLOBAL answer, std::int32_t count, std::size_t requestSize) {
    const std::string at = "step " + std::to_string(steps_) + ": ";
    if (count < 0) {
        faults_.push_back(at + "the count is negative (" + std::to_string(count) + ")");
        return;
    }
    const auto needed = static_cast<std::size_t>(count) + 1;
    // Only a hint added to the faults below. An answer may rightly be as long as its request, so
    // equality alone reports nothing.
    const char* const unset = static_cast<std::size_t>(count) == requestSize
                                  ? " (the count still holds the request's length: left unset?)"
                                  : "";
    if (!watch_.watching()) {
        return;
    }
    const hostkit::MemoryWatch::BlockState state = watch_.stateOf(answer);
    if (!state.known || state.owner != hostkit::BlockOwner::plugin || !state.live) {
        faults_.push_back(at +
                          "the answer is not a live GlobalAlloc block of the plug-in "
                          "(malloc'd, static or already freed memory?)");
        return;
    }
    // From here the block no longer counts among the plug-in's live ones, so checkNothingLeft does
    // not call it leaked.
    watch_.handedToHost(answer);
    if (state.size < needed) {
        faults_.push_back(at + "the answer block has " + std::to_string(state.size) +
                          " bytes, fewer than count + 1 = " + std::to_string(needed) +
                          ": the count is too long, or the terminating zero is missing" + unset);
        return;
    }
    // The size check above ensures that index count lies inside the block: count 5 needs 6 bytes.
    if (static_cast<const char*>(answer)[count] != '\0') {
        faults_.push_back(at + "no zero byte at index count (" + std::to_string(count) +
                          ") of the answer block: the count is too short, or the terminating "
                          "zero is missing" +
                          unset);
    }
}

BOOL PluginUnderCheck::unload() {
    step("unload");
    watch_.enterPlugin();
    const BOOL result = library_.unload();
    watch_.leavePlugin();
    collectFaults();
    return result;
}

void PluginUnderCheck::detach() {
    step("process detach");
    // Closing the library can run the plug-in's own detach code, so its frees must still count as
    // the plug-in's.
    watch_.enterPlugin();
    library_.close();
    watch_.leavePlugin();
    collectFaults();
}

void PluginUnderCheck::checkNothingLeft(const char* after) {
    // Blocks made by the host or handed to it are in neither number, so what remains is memory the
    // plug-in kept for itself.
    if (watch_.watching() && watch_.liveBlocksOfPlugin() > 0) {
        faults_.push_back(
            "step " + std::to_string(steps_) + ": " + std::to_string(watch_.liveBlocksOfPlugin()) +
            " block(s) of " + std::to_string(watch_.liveBytesOfPlugin()) +
            " bytes that the plug-in allocated are still live after " + after + " (leaked)");
    }
}

}  // namespace chatterwick::tool
