#include "host/host_blocks.h"

#include <cstring>
#include <limits>

#include "protocol/charset.h"
#include "protocol/text_conversion.h"

namespace chatterwick {

namespace {

void freeHostBlock(HGLOBAL block) {
    if (block != nullptr) {
        GlobalFree(block);
    }
}

}  // namespace

HostBytes::HostBytes(HGLOBAL block, std::int32_t byteCount) try
    : size_(block != nullptr && byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0),
      room_(size_) {
    if (size_ > 0) {
        std::memcpy(room_.data(), block, size_);
    }
    freeHostBlock(block);
} catch (...) {
    freeHostBlock(block);  // and the failure goes on to the caller
}

HGLOBAL hostBlockOf(const ResponseText& answer, std::int32_t& byteCount) {
    const unsigned codePage = encodeCodePage(answer.charset);
    const int length = encodedLength(answer.text, codePage);
    if (length >= std::numeric_limits<std::int32_t>::max()) {
        byteCount = 0;  // the count could not state the length with its zero byte
        return nullptr;
    }
    byteCount = length;
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(length) + 1);
    if (block != nullptr) {
        char* const bytes = static_cast<char*>(block);
        // Only a failing platform converts nothing the second time; the
        // answer is then the empty one.
        byteCount = length > 0 ? encodeInto(answer.text, codePage, bytes, length) : 0;
        bytes[byteCount] = '\0';
    }
    return block;
}

}  // namespace chatterwick
