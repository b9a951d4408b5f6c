#pragma once
// Turns the lines of a request in a session into the bytes the host sends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/request_text.h"
#include "protocol/charset.h"
#include "tools/common/escapes.h"

namespace chatterwick::tool {

struct SessionLine {
    int number = 0;  // in the session, counting from 1
    EscapedLine pieces;
};

struct RequestBlock {
    std::string bytes;
    CharsetIndex charset = SHIFT_JIS;
};

struct BlockError {
    int line = 0;
    std::string message;
};

struct BuiltBlock {
    RequestBlock block;
    std::optional<BlockError> error;
};

// A request block: unless the first line names the protocol (" PLUGIN/2.0"),
// "<method> PLUGIN/2.0" goes first; each line ends with CR LF and an empty
// line closes the block. The text is encoded in the charset that the plug-in
// will find in the block (its Charset header; Shift_JIS when there is none);
// \xHH bytes go in as they are. commandLine is the session line that started
// the request, which the added lines are blamed on.
BuiltBlock buildRequestBlock(const std::vector<SessionLine>& lines, std::u16string_view method,
                             int commandLine);

// The same without anything added: the lines' bytes, one after the other.
BuiltBlock buildRawBlock(const std::vector<SessionLine>& lines);

// The text in the code page, or nullopt when the code page cannot write it
// exactly (it would come back as another text).
std::optional<std::string> encodeExactly(std::u16string_view text, unsigned codePage);

using hostkit::charsetLabel;

}  // namespace chatterwick::tool
