#pragma once
// One "name: value" header line of a request or a response.

#include <string>

namespace chatterwick {

struct HeaderLine {
    std::u16string name;
    std::u16string value;

    friend bool operator==(const HeaderLine&, const HeaderLine&) = default;
};

}  // namespace chatterwick
