/*
 * Copies bytes between global memory blocks and C++ strings, so neither result depends on the
 * lifetime of the memory it was read from.
 */
#include "host/host_blocks.h"

#include <cstring>
#include <limits>

namespace chatterwick {

std::string takeHostBytes(HGLOBAL block, std::int32_t byteCount) {
    if (block == nullptr) {
        return {};
    }
    try {
        // A negative count must become 0 before the cast: -1 as size_t would be an enormous
        // length.
        std::string bytes(static_cast<const char*>(block),
                          byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0);
        GlobalFree(block);
        return bytes;
    } catch (...) {
        GlobalFree(block);
        throw;
    }
}

HGLOBAL hostBlockOf(std::string_view answer, std::int32_t& byteCount) {
    // The longest answer accepted is 2147483646 bytes, which makes 2147483647 with the zero byte.
    if (answer.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        byteCount = 0;  // the count could not state the length with its zero byte
        return nullptr;
    }
    byteCount = static_cast<std::int32_t>(answer.size());
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, answer.size() + 1);
    if (block != nullptr) {
        char* const bytes = static_cast<char*>(block);
        std::memcpy(bytes, answer.data(), answer.size());
        bytes[answer.size()] = '\0';
    }
    return block;
}

}  // namespace chatterwick
