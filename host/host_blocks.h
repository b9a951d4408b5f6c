#pragma once
// The blocks that cross between the host and the plug-in: fixed global memory,
// freed by the plug-in when they come in, owned by the host when they go out.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win32_api.h"
#include "protocol/request_pipeline.h"
#include "protocol/scratch_room.h"

namespace chatterwick {

// The bytes that the host put in a block, copied out of it; the block is
// freed as soon as they are, and also when the room for them cannot be had
// (std::bad_alloc). A null block, or a count of 0 or less, reads nothing. The
// copy lives as long as this does.
class HostBytes {
  public:
    HostBytes(HGLOBAL block, std::int32_t byteCount);
    HostBytes(const HostBytes&) = delete;
    HostBytes& operator=(const HostBytes&) = delete;

    std::string_view view() { return {room_.data(), size_}; }
    // Lets a copy too large for the stack go before this ends; view() is
    // then no longer to be read.
    void release() { room_.release(); }

  private:
    std::size_t size_;
    ScratchRoom<char, USUAL_REQUEST_BYTES> room_;
};

// The answer encoded straight into a new fixed block, with one zero byte after
// it. The count gets the answer's length before the block is allocated and
// keeps it when the block cannot be had; the result is then null.
HGLOBAL hostBlockOf(const ResponseText& answer, std::int32_t& byteCount);

}  // namespace chatterwick
