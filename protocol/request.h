#pragma once
// One parsed PLUGIN/2.0 request.

#include <cstddef>
#include <string>
#include <vector>

#include "charset.h"
#include "header_line.h"

namespace chatterwick {

struct Request {
    CharsetIndex charset = SHIFT_JIS;
    std::u16string method;
    std::u16string sender;
    std::u16string id;
    // Entry N holds the value of the header ReferenceN; gaps hold empty texts.
    std::vector<std::u16string> references;
    // The other header lines, in the order the host sent them: every line with
    // a non-empty key before its first ": " but for those the fields above and
    // the charset come from (keys beginning with ID, Sender, Reference or
    // Charset, in any letter case). Only the first MAX_EXTRA_REQUEST_HEADERS
    // are kept.
    std::vector<HeaderLine> extraHeaders;
};

// How many further header lines a request keeps, so that a request of many
// short lines cannot make the list larger than a small constant.
inline constexpr std::size_t MAX_EXTRA_REQUEST_HEADERS = 256;

}  // namespace chatterwick
