#pragma once
// The answer that the handlers build for one request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charset.h"
#include "header_line.h"

namespace chatterwick {

struct Response {
    CharsetIndex charset = SHIFT_JIS;
    // Empty until the pipeline or a handler chooses a status.
    std::optional<std::int32_t> status;
    std::u16string target;
    std::u16string event;
    std::int32_t eventOption = 0;  // 1: "EventOption: notify"
    std::u16string script;
    std::int32_t scriptOption = 0;  // 1 notranslate, 2 nobreak, 3 both
    std::vector<std::u16string> references;
    // Further header lines, such as "Value" in the answer to a GET request.
    // Written after Script, in this order, each made single-line as a
    // reference value is; a line whose name or value is empty is left out.
    // The version answer writes none of them.
    std::vector<HeaderLine> extraHeaders;
};

}  // namespace chatterwick
