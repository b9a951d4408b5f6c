#pragma once
// What a well-formed answer of the library looks like, checked on its own
// terms rather than by the writer that made it: the answer is decoded in the
// charset that the request names, then read line by line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/answer_form.h"
#include "protocol/charset.h"

namespace chatterwick::robustness {

// The charset that a request block names (the host-side kit reads it).

struct ParsedResponse {
    std::int32_t status = 0;
    bool versionForm = false;
    std::u16string value;  // the version form's Value
    std::vector<std::u16string> references;
    std::u16string event;
    bool eventNotify = false;
};

struct ResponseCheck {
    std::string problem;  // empty when the answer is well formed
    ParsedResponse response;

    bool wellFormed() const { return problem.empty(); }
};

// Reads the answer to the request: a status line whose reason phrase fits its
// code, then either "Charset: " with the request's charset and the headers of
// the full form, or "Charset: UTF-8" and "Value:" of the version form; every
// line ended by CR LF, and the closing empty line last.
ResponseCheck checkResponse(std::string_view requestBytes, std::string_view responseBytes);

// The full form with nothing but a status line and the Charset line.
std::string statusOnlyResponse(CharsetIndex charset, std::int32_t status);

}  // namespace chatterwick::robustness
