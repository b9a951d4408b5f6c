#include "host/host_blocks.h"

namespace chatterwick {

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

HGLOBAL hostBlockOf(std::string_view bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size() + 1);
    if (block != nullptr) {
        char* const out = static_cast<char*>(block);
        bytes.copy(out, bytes.size());
        out[bytes.size()] = '\0';
    }
    return block;
}

}  // namespace chatterwick
