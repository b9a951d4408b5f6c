#pragma once
// The pieces of a PLUGIN/2.0 answer as the protocol fixes them, read on their
// own terms rather than by the writer that made them: the status line and CR
// LF lines. The reason phrases, the charset a request names and the names of
// the charsets are the framework's (protocol/status.h, protocol/charset.h,
// protocol/response_writer.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/charset.h"

namespace chatterwick::hostkit {

struct StatusLine {
    std::int32_t code = 0;
    std::u16string reason;  // empty when the line ends after the code
    // Written as the protocol writes it: the code in plain decimal (no leading
    // zeros or plus sign), then one blank and the reason.
    bool canonical = false;
};

// "PLUGIN/2.0 <code> <reason>"; nullopt when the line is not a status line.
std::optional<StatusLine> readStatusLine(std::u16string_view line);

// The lines of a text in which every CR and LF belongs to a CR LF pair and
// which ends with one; nullopt otherwise.
std::optional<std::vector<std::u16string_view>> crlfLines(std::u16string_view text);

}  // namespace chatterwick::hostkit
