#include "host/exports.h"

#include <limits>
#include <string>

#include "host/host_blocks.h"
#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

namespace {

std::string requestBytesOf(HGLOBAL block, std::int32_t byteCount) {
    return block != nullptr ? chatterwick::takeHostBlock(block, byteCount) : std::string();
}

// The answer to the host's block. When the block cannot be copied (too large
// for what is left of the address space) or not even the request's own answer
// can be built, it is answered as an empty request is: that answer is small
// enough to be had still. Throws only when even that fails.
std::string answerTo(HGLOBAL block, std::int32_t byteCount) {
    try {
        return chatterwick::processRequest(requestBytesOf(block, byteCount));
    } catch (...) {
        return chatterwick::processRequest({});
    }
}

}  // namespace

extern "C" {

BOOL CHATTERWICK_CDECL load(HGLOBAL directory, std::int32_t byteCount) {
    return chatterwick::loadPlugin(directory, byteCount) ? TRUE : FALSE;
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
        response = answerTo(block, *byteCount);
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
    return chatterwick::hostBlockOf(response);
}

BOOL CHATTERWICK_CDECL unload() {
    try {
        return chatterwick::unloadPlugin() ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"
