#pragma once
// Reads the decoded text of a PLUGIN/2.0 request into a Request.

#include <cstddef>
#include <optional>
#include <string_view>

#include "protocol/request.h"

namespace chatterwick {

// The highest reference number the parser stores. Higher numbers are ignored,
// so that no request can make the reference list larger than this many
// entries beyond the headers it actually carries.
inline constexpr long MAX_REFERENCE_NUMBER = 65535;

// A position in the text, or none when there is no further line.
using LinePosition = std::optional<std::size_t>;

struct Line {
    std::u16string_view text;  // without its terminator
    LinePosition next;
};

// Cuts the line that starts at the position out of the text. A line ends with
// CR LF, CR or LF; a terminator at the very end yields no further empty line.
Line nextLine(std::u16string_view text, LinePosition start);

// Fills the request's method, sender, id, references and further header lines from
// the text and returns true; returns false, changing nothing, when the first
// line does not name " PLUGIN/2.0".
bool parseRequest(std::u16string_view text, Request& request);

}  // namespace chatterwick
