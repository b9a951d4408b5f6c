// The three exports called as the host calls them.

#include "hostkit/plugin_calls.h"

#include <limits>

#include "hostkit/fixed_block.h"

namespace chatterwick::hostkit {
namespace {

// Far beyond any answer of a PLUGIN/2.0 plug-in: a larger count is taken
// for a broken one rather than read.
constexpr std::int32_t MAX_RESPONSE_BYTES = 64 * 1024 * 1024;

RequestFailure answerFailure(AnswerFault fault, std::int32_t count) {
    return {RequestFailure::Kind::answerBlock, fault, count};
}

}  // namespace

HGLOBAL HostSide::blockOf(std::string_view bytes) {
    return fixedBlockOf(bytes);
}

bool HostSide::mayRead(HGLOBAL answer, std::int32_t count) {
    const SIZE_T size = GlobalSize(answer);
    // Strictly greater, because the byte at index count is read too: a count of 5 needs a block of
    // at least 6 bytes. GlobalSize gives 0 for a block it cannot size, which is let through. The
    // cast needs a count that is not negative, which callRequest checks first.
    return size == 0 || size > static_cast<SIZE_T>(count);
}

void HostSide::freeAnswer(HGLOBAL answer) {
    GlobalFree(answer);
}

HostSide& plainHost() {
    static HostSide plain;
    return plain;
}

LoadAnswer callLoad(const PluginLibrary& library, const std::optional<std::string>& directory,
                    HostSide& side) {
    HGLOBAL block = nullptr;
    std::int32_t count = 0;
    if (directory) {
        // The size is tested first, so an oversized directory gets no block and the narrowing to
        // 32 bits below cannot overflow.
        if (directory->size() > static_cast<std::size_t>(MAX_RESPONSE_BYTES) ||
            (block = side.blockOf(*directory)) == nullptr) {
            // An empty result tells the caller that load was not called at all, unlike a load that
            // returned 0.
            return {};
        }
        count = static_cast<std::int32_t>(directory->size());
    }
    side.beforeCall("load");
    const BOOL result = library.load(block, count);
    side.afterCall();
    return {result};
}

RequestAnswer callRequest(const PluginLibrary& library, std::string_view bytes, HostSide& side,
                          std::optional<std::int32_t> givenCount) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return {std::nullopt, RequestFailure{RequestFailure::Kind::requestTooLong}};
    }
    const HGLOBAL block = side.blockOf(bytes);
    if (block == nullptr) {
        return {std::nullopt, RequestFailure{RequestFailure::Kind::noRequestBlock}};
    }
    // The plug-in gets this variable's address and writes the answer's length over it, so after
    // the call it no longer holds the request's length.
    std::int32_t count = givenCount.value_or(static_cast<std::int32_t>(bytes.size()));
    side.beforeCall("request");
    const HGLOBAL answer = library.request(block, &count);
    side.afterCall();
    if (answer == nullptr) {
        return {std::nullopt, answerFailure(AnswerFault::noBlock, count)};
    }
    RequestAnswer result{std::nullopt, std::nullopt, true};
    // The range is checked before mayRead, which turns the count into an unsigned size: a count of
    // -1 would become a huge one there.
    if (count < 0 || count > MAX_RESPONSE_BYTES) {
        result.failure = answerFailure(AnswerFault::impossibleCount, count);
    } else if (!side.mayRead(answer, count)) {
        result.failure = answerFailure(AnswerFault::countMismatch, count);
    } else {
        result.response = bytesOfBlock(answer, static_cast<std::size_t>(count));
        // Reads one byte past the response, which is why mayRead is asked about the zero as well
        // as the count's bytes.
        result.zeroAfterCount = static_cast<const char*>(answer)[count] == '\0';
    }
    // Reached whether or not the answer could be read, so a block with a broken count is freed
    // too; the response was copied out before.
    side.freeAnswer(answer);
    return result;
}

}  // namespace chatterwick::hostkit
