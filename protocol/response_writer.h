#pragma once
// Writes a Response as the text of a PLUGIN/2.0 response.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "protocol/response.h"
#include "protocol/status.h"

namespace chatterwick {

// The full response, written into the room given: status line, Charset,
// references, Target, Event, Script, the further header lines. With no status
// chosen, the status line says 204.
std::pmr::u16string writeResponse(const Response& response, std::pmr::memory_resource& room);

// The answer to "version", written into the room given: status line (200
// when no status was chosen), "Charset: UTF-8", "Value:" and the text.
std::pmr::u16string writeVersionResponse(const Response& response, std::u16string_view versionText,
                                         std::pmr::memory_resource& room);

// The name of a charset; "unknown charset" for values outside the table.
std::u16string_view charsetName(CharsetIndex charset);

}  // namespace chatterwick
