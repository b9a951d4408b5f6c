// Fixed global memory blocks for the host's side of the plug-in calls.

#include "hostkit/fixed_block.h"

#include <cstring>

namespace chatterwick::hostkit {

HGLOBAL fixedBlockOf(std::string_view bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.empty() ? 1 : bytes.size());
    if (block != nullptr && !bytes.empty()) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    return block;
}

std::string bytesOfBlock(HGLOBAL block, std::size_t byteCount) {
    return std::string(static_cast<const char*>(block), byteCount);
}

}  // namespace chatterwick::hostkit
