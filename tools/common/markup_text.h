#pragma once
// Text as HTML and XML hold it between tags and in a quoted attribute: the
// five characters of their syntax written as entities, every other byte as
// it is.

#include <string>
#include <string_view>

namespace chatterwick::tool {

std::string markupEscaped(std::string_view text);

}  // namespace chatterwick::tool
