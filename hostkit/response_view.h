#pragma once
// Reads the response block a plug-in returned: status line and headers,
// decoded in the charset the response names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/charset.h"

namespace chatterwick::hostkit {

struct ResponseHeader {
    std::u16string name;
    std::optional<std::u16string> value;  // nullopt for a line without a colon
};

struct ResponseView {
    CharsetIndex charset = SHIFT_JIS;
    std::vector<std::u16string> lines;   // the decoded text cut into lines
    std::optional<std::int32_t> status;  // from "PLUGIN/2.0 <code> <reason>"
    std::u16string reason;
    std::vector<ResponseHeader> headers;  // the lines after the status line, up to the empty line
};

ResponseView readResponse(std::string_view bytes);

// Cuts text at CR LF, lone CR and lone LF; a terminator at the very end
// opens no further line.
std::vector<std::u16string> splitLines(std::u16string_view text);

}  // namespace chatterwick::hostkit
