#pragma once
// UTF-8, the encoding of session files and of everything the tool prints: the
// framework's own conversions (protocol/utf8_text.h).

#include "protocol/utf8_text.h"

namespace chatterwick::tool {

using chatterwick::appendUtf8;
using chatterwick::decodeUtf8;
using chatterwick::encodeUtf8;
using chatterwick::utf16FromUtf8;

}  // namespace chatterwick::tool
