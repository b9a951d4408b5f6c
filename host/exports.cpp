#include "host/exports.h"

#include "host/host_blocks.h"
#include "host/plugin_lifetime.h"
#include "protocol/request_pipeline.h"
#include "protocol/scratch_room.h"

namespace {

// The answer to the host's block. When the block cannot be copied (too large
// for what is left of the address space) or not even the request's own answer
// can be built, it is answered as an empty request is: that answer is small
// enough to be had still. Throws only when even that fails.
chatterwick::ResponseText answerTo(HGLOBAL block, std::int32_t byteCount,
                                   std::pmr::memory_resource& room) {
    try {
        // A large request's copy goes once decoded: it is not held beside
        // what was read from it while the handlers run.
        chatterwick::HostBytes requestBytes(block, byteCount);
        return chatterwick::answerRequest(requestBytes.view(), room,
                                          [&requestBytes] { requestBytes.release(); });
    } catch (...) {
        return chatterwick::answerRequest({}, room);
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
    chatterwick::TextRoom room;
    try {
        const chatterwick::ResponseText answer = answerTo(block, *byteCount, room.memory);
        return chatterwick::hostBlockOf(answer, *byteCount);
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
