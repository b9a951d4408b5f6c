#pragma once
// Fixed global memory blocks as the host passes them to a plug-in: the handle
// is the address of the bytes, and the plug-in frees the block.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32_api.h"

namespace chatterwick::hostkit {

// A fixed block holding the bytes; at least one byte long, so that an empty
// request is still a real block. Null when the memory cannot be had.
HGLOBAL fixedBlockOf(std::string_view bytes);

// The first byteCount bytes of a block.
std::string bytesOfBlock(HGLOBAL block, std::size_t byteCount);

}  // namespace chatterwick::hostkit
