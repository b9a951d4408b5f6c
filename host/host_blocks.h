#pragma once
// The blocks that cross between the host and the plug-in: fixed global memory,
// freed by the plug-in when they come in, owned by the host when they go out.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_api.h"

namespace chatterwick {

// Copies the bytes that the host put in a block and frees the block, also when
// the copy cannot be had (std::bad_alloc). A count of 0 or less reads nothing.
std::string takeHostBlock(HGLOBAL block, std::int32_t byteCount);

// A new fixed block holding the bytes and one zero byte; null when it cannot
// be had.
HGLOBAL hostBlockOf(std::string_view bytes);

}  // namespace chatterwick
