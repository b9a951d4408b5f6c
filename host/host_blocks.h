#pragma once
// The blocks that cross between the host and the plug-in: fixed global memory,
// freed by the plug-in when they come in, owned by the host when they go out.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_api.h"

namespace chatterwick {

// The bytes that the host put in a block, copied out of it; the block is
// freed as soon as they are, and also when the room for them cannot be had
// (std::bad_alloc). A null block, or a count of 0 or less, reads nothing.
std::string takeHostBytes(HGLOBAL block, std::int32_t byteCount);

// The answer's bytes in a new fixed block, with one zero byte after them. The
// count gets the answer's length before the block is allocated and keeps it
// when the block cannot be had; the result is then null.
HGLOBAL hostBlockOf(std::string_view answer, std::int32_t& byteCount);

}  // namespace chatterwick
