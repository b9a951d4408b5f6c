#pragma once
// The answer that the handlers build for one request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/charset.h"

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
};

}  // namespace chatterwick
