#pragma once
// One parsed PLUGIN/2.0 request.

#include <string>
#include <vector>

#include "charset.h"

namespace chatterwick {

struct Request {
    CharsetIndex charset = SHIFT_JIS;
    std::u16string method;
    std::u16string sender;
    std::u16string id;
    // Entry N holds the value of the header ReferenceN; gaps hold empty texts.
    std::vector<std::u16string> references;
};

}  // namespace chatterwick
