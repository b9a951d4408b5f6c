// The three exports called as the host calls them.

#include "hostkit/plugin_calls.h"

#include <cstdint>
#include <limits>

#include "hostkit/fixed_block.h"

namespace chatterwick::hostkit {
namespace {

// Far beyond any answer of a PLUGIN/2.0 plug-in: a larger count is taken
// for a broken one rather than read.
constexpr std::int32_t MAX_RESPONSE_BYTES = 64 * 1024 * 1024;

}  // namespace

LoadAnswer callLoad(const PluginLibrary& library, const std::optional<std::string>& directory) {
    HGLOBAL block = nullptr;
    std::int32_t count = 0;
    if (directory) {
        if (directory->size() > static_cast<std::size_t>(MAX_RESPONSE_BYTES) ||
            (block = fixedBlockOf(*directory)) == nullptr) {
            return {};
        }
        count = static_cast<std::int32_t>(directory->size());
    }
    return {library.load(block, count)};
}

RequestAnswer callRequest(const PluginLibrary& library, const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return {std::nullopt, "the request block is too long for its count"};
    }
    const HGLOBAL block = fixedBlockOf(bytes);
    if (block == nullptr) {
        return {std::nullopt, "no memory for the request block"};
    }
    std::int32_t count = static_cast<std::int32_t>(bytes.size());
    const HGLOBAL answer = library.request(block, &count);
    if (answer == nullptr) {
        return {std::nullopt,
                "the plug-in returned a null response block (count " + std::to_string(count) + ")"};
    }
    if (count < 0 || count > MAX_RESPONSE_BYTES) {
        GlobalFree(answer);
        return {std::nullopt,
                "the plug-in returned an impossible response length " + std::to_string(count)};
    }
    std::string response = bytesOfBlock(answer, static_cast<std::size_t>(count));
    const bool zeroAfterCount = static_cast<const char*>(answer)[count] == '\0';
    GlobalFree(answer);
    return {std::move(response), {}, zeroAfterCount};
}

}  // namespace chatterwick::hostkit
