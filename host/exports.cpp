/*
 * Passes the host's three calls on to the plug-in and lets no C++ exception cross into the host: a
 * failure becomes a null block or FALSE.
 */
#include "host/exports.h"

#include <cstdint>

#include "host/host_blocks.h"
#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"

extern "C" {

// No try block is needed, since loadPlugin is noexcept.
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
    // Declared outside the try block so that the handler can still free a half-built answer.
    chatterwick::HostBlockExchange exchange(block, *byteCount);
    try {
        chatterwick::processRequest(exchange);
        return exchange.answer();
    } catch (...) {
        // Not even an error answer could be built: the host gets no block.
        exchange.dropAnswer();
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
