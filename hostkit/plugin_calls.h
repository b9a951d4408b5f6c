#pragma once
// The host's side of the memory contract: every block handed to the plug-in
// is a fixed global block (which the plug-in frees), the request's count goes
// in and comes back out, and every block the plug-in returns is freed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostkit/answer_reader.h"
#include "hostkit/plugin_library.h"

namespace chatterwick::hostkit {

// How the host makes, reads and frees the blocks around each export call.
// The plain host uses GlobalAlloc and GlobalFree; a memory watch puts its own
// blocks in and judges what comes back.
class HostSide {
  public:
    virtual ~HostSide() = default;
    // A fixed block holding the bytes, or null when none can be had.
    virtual HGLOBAL blockOf(std::string_view bytes);
    // Around each call of an export, named as the plug-in exports it.
    virtual void beforeCall(const char* /*exportName*/) {}
    virtual void afterCall() {}
    // After request: whether count bytes and the zero after them may be read
    // from the block the plug-in returned. The plain host refuses a global
    // block shorter than that, and reads one it cannot size as it comes.
    virtual bool mayRead(HGLOBAL answer, std::int32_t count);
    virtual void freeAnswer(HGLOBAL answer);
};

// The host that only keeps the contract.
HostSide& plainHost();

struct LoadAnswer {
    std::optional<BOOL> result;  // nullopt when the block could not be had
};

// load with a block of the bytes, or with a null block.
LoadAnswer callLoad(const PluginLibrary& library, const std::optional<std::string>& directory,
                    HostSide& side = plainHost());

// Why a request got no answer to read: a fault of the returned block, with
// the count it is about, or no block for the request.
struct RequestFailure {
    enum class Kind { noRequestBlock, requestTooLong, answerBlock };
    Kind kind = Kind::answerBlock;
    AnswerFault fault = AnswerFault::noBlock;  // for answerBlock
    std::int32_t count = 0;                    // the count the plug-in wrote back
};

struct RequestAnswer {
    std::optional<std::string> response;    // the count's bytes of the returned block
    std::optional<RequestFailure> failure;  // why there is none
    bool returnedBlock = false;             // the plug-in returned a block at all
    bool zeroAfterCount = false;            // the returned block has a zero at index count
};

// request with a block of the bytes. The count given is the bytes' length
// unless another is given (a count of 0 before a block that holds bytes).
RequestAnswer callRequest(const PluginLibrary& library, std::string_view bytes,
                          HostSide& side = plainHost(),
                          std::optional<std::int32_t> givenCount = std::nullopt);

}  // namespace chatterwick::hostkit
