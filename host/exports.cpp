#include "host/exports.h"

#include <limits>
#include <new>
#include <optional>
#include <string>

#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

namespace {

// Copies the bytes that the host put in a block and frees the block, also when
// the copy cannot be had. A negative count reads nothing.
std::string takeHostBlock(HGLOBAL block, std::int32_t byteCount) {
    struct FreeOnExit {
        HGLOBAL block;
        ~FreeOnExit() { GlobalFree(block); }
    } freeOnExit{block};
    if (byteCount <= 0) {
        return {};
    }
    return std::string(static_cast<const char*>(block), static_cast<std::size_t>(byteCount));
}

// A fixed block holding the bytes and one zero byte, or null.
HGLOBAL hostBlockOf(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size() + 1);
    if (block != nullptr) {
        char* const out = static_cast<char*>(block);
        bytes.copy(out, bytes.size());
        out[bytes.size()] = '\0';
    }
    return block;
}

}  // namespace

extern "C" {

BOOL CHATTERWICK_CDECL load(HGLOBAL directory, std::int32_t byteCount) {
    try {
        std::optional<std::string> directoryBytes;
        if (directory != nullptr) {
            directoryBytes = takeHostBlock(directory, byteCount);
        }
        return chatterwick::loadPlugin(directoryBytes) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

HGLOBAL CHATTERWICK_CDECL request(HGLOBAL block, std::int32_t* byteCount) {
    if (byteCount == nullptr) {
        if (block != nullptr) {
            GlobalFree(block);
        }
        return nullptr;
    }
    std::string response;
    try {
        const std::string requestBytes =
            block != nullptr ? takeHostBlock(block, *byteCount) : std::string();
        response = chatterwick::processRequest(requestBytes);
    } catch (...) {
        // Not even an error answer could be built: the host gets no block.
        *byteCount = 0;
        return nullptr;
    }
    if (response.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        *byteCount = 0;  // the count could not state its length
        return nullptr;
    }
    *byteCount = static_cast<std::int32_t>(response.size());
    return hostBlockOf(response);
}

BOOL CHATTERWICK_CDECL unload() {
    try {
        return chatterwick::unloadPlugin() ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"
