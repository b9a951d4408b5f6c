#pragma once
// The blocks that cross between the host and the plug-in: fixed global memory,
// freed by the plug-in when they come in, owned by the host when they go out
// (a request's and its answer's: host/exports.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_api.h"
#include "protocol/request_pipeline.h"

namespace chatterwick {

// The bytes that the host put in a block, copied out of it; the block is
// freed as soon as they are, and also when the room for them cannot be had
// (std::bad_alloc). A null block, or a count of 0 or less, reads nothing.
std::string takeHostBytes(HGLOBAL block, std::int32_t byteCount);

// The host's block read where it lies and freed once decoded (at the latest
// when the exchange ends); the answer written into a new fixed block with one
// zero byte after it, whose length the count gets before the block is
// allocated and keeps when the block cannot be had. A null block, or a count
// of 0 or less, reads nothing.
class HostBlockExchange final : public RequestExchange {
  public:
    HostBlockExchange(HGLOBAL block, std::int32_t& byteCount);
    HostBlockExchange(const HostBlockExchange&) = delete;
    HostBlockExchange& operator=(const HostBlockExchange&) = delete;
    ~HostBlockExchange();

    std::string_view requestBytes() const override;
    void releaseRequestBytes() noexcept override;
    char* answerRoom(std::size_t size) override;
    void answerWritten(std::size_t size) noexcept override;

    // The answer's block, now the host's; null when there is none.
    HGLOBAL answer() const { return answer_; }
    // No answer, and a count of 0.
    void dropAnswer() noexcept;

  private:
    HGLOBAL block_;
    std::size_t requestSize_;
    std::int32_t& byteCount_;
    HGLOBAL answer_ = nullptr;
};

}  // namespace chatterwick
