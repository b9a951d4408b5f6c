#pragma once
// Reads the decoded text of a PLUGIN/2.0 request into a Request.

#include <string_view>

#include "protocol/request.h"

namespace chatterwick {

// The highest reference number the parser stores. Higher numbers are ignored,
// so that no request can make the reference list larger than this many
// entries beyond the headers it actually carries.
inline constexpr long MAX_REFERENCE_NUMBER = 65535;

// Fills the request's method, sender, id, references and further header
// lines from the text and returns true; returns false, changing nothing, when
// the first line does not name " PLUGIN/2.0".
bool parseRequest(std::u16string_view text, Request& request);

}  // namespace chatterwick
