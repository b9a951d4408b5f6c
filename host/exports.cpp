#include "host/exports.h"

#include <new>
#include <string>
#include <utility>

#include "host/host_blocks.h"
#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

namespace {

// The answer to the host's block. A block too large to be copied (for what
// is left of the address space) is answered as an empty request is.
std::string answerTo(HGLOBAL block, std::int32_t byteCount) {
    std::string requestBytes;
    try {
        requestBytes = chatterwick::takeHostBytes(block, byteCount);
    } catch (const std::bad_alloc&) {
        // The block is freed all the same; nothing of it can be read.
    }
    return chatterwick::processRequest(std::move(requestBytes));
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
    try {
        return chatterwick::hostBlockOf(answerTo(block, *byteCount), *byteCount);
    } catch (...) {
        // Not even an error answer could be built: the host gets no block.
        *byteCount = 0;
        return nullptr;
    }
}

BOOL CHATTERWICK_CDECL unload() {
    try {
        return chatterwick::unloadPlugin() ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"
