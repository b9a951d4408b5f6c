#pragma once
// One request block in, one response block out.

#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

#include "protocol/charset.h"

namespace chatterwick {

// An answer before it is encoded: its text and the charset to encode it in.
struct ResponseText {
    std::pmr::u16string text;
    CharsetIndex charset = SHIFT_JIS;
};

// Detects the block's charset, decodes, parses and vets the request,
// dispatches it to the handlers of currentContext() and returns the response
// in the request's charset. Never lets a handler's failure escape: a refused
// request is answered 400, any other failure 500, and a request that arrives
// while no PluginContext exists 503. Throws std::bad_alloc only when not even
// that answer can be built.
std::string processRequest(std::string_view requestBytes);

// Told when the pipeline has decoded the request's bytes and reads them no
// more, so that a caller holding a large block may let it go before the
// handlers run.
using BytesDecoded = std::function<void()>;

// processRequest's answer, not yet encoded, its text written into the room
// given, for a caller that encodes it into room of its own. Fails as
// processRequest does.
ResponseText answerRequest(std::string_view requestBytes, std::pmr::memory_resource& room,
                           const BytesDecoded& bytesDecoded = {});

}  // namespace chatterwick
