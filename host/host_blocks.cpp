/*
 * Frees the host's request memory once its bytes are used and builds the answer in a new block. In
 * an exchange the request is read, then released; answerRoom must succeed before answerWritten may
 * end the answer.
 */
#include "host/host_blocks.h"

#include <limits>

namespace chatterwick {

std::string takeHostBytes(HGLOBAL block, std::int32_t byteCount) {
    if (block == nullptr) {
        return {};
    }
    try {
        std::string bytes(static_cast<const char*>(block),
                          byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0);
        GlobalFree(block);
        return bytes;
    } catch (...) {
        GlobalFree(block);
        throw;
    }
}

// The request's length is copied because byteCount_ refers to the caller's variable, which
// answerRoom overwrites.
HostBlockExchange::HostBlockExchange(HGLOBAL block, std::int32_t& byteCount)
    : block_(block),
      requestSize_(byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0),
      byteCount_(byteCount) {}

// Leaves answer_ alone, because that block passes to the host.
HostBlockExchange::~HostBlockExchange() {
    releaseRequestBytes();
}

std::string_view HostBlockExchange::requestBytes() const {
    return block_ != nullptr ? std::string_view(static_cast<const char*>(block_), requestSize_)
                             : std::string_view();
}

void HostBlockExchange::releaseRequestBytes() noexcept {
    if (block_ != nullptr) {
        GlobalFree(block_);
        block_ = nullptr;
    }
}

char* HostBlockExchange::answerRoom(std::size_t size) {
    dropAnswer();
    // The largest size accepted is 2147483646, giving a block of 2147483647 bytes.
    if (size >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return nullptr;  // the count could not state the length with its zero byte
    }
    byteCount_ = static_cast<std::int32_t>(size);
    answer_ = GlobalAlloc(GMEM_FIXED, size + 1);
    return static_cast<char*>(answer_);
}

// The size may be below the one given to answerRoom, never above it: only one extra byte was
// allocated.
void HostBlockExchange::answerWritten(std::size_t size) noexcept {
    byteCount_ = static_cast<std::int32_t>(size);
    static_cast<char*>(answer_)[size] = '\0';
}

void HostBlockExchange::dropAnswer() noexcept {
    if (answer_ != nullptr) {
        GlobalFree(answer_);
        answer_ = nullptr;
    }
    byteCount_ = 0;
}

}  // namespace chatterwick
