#pragma once
// The session the tool plays when it is given none.

#include <string_view>

namespace chatterwick::tool {

std::string_view demoSession();

}  // namespace chatterwick::tool
