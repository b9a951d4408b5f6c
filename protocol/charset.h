#pragma once
// The four charsets of an exchange, how a request block names its charset, and
// the Windows code page that reads and writes each.

#include <cstdint>
#include <string_view>

namespace chatterwick {

// 0 Shift_JIS, 1 ISO-2022-JP, 2 EUC-JP, 3 UTF-8; any other value names no charset.
using CharsetIndex = std::int32_t;

inline constexpr CharsetIndex SHIFT_JIS = 0;
inline constexpr CharsetIndex ISO_2022_JP = 1;
inline constexpr CharsetIndex EUC_JP = 2;
inline constexpr CharsetIndex UTF_8 = 3;

// Finds the charset of a raw request block by its "\ncharset: " marker,
// in any letter case; Shift_JIS when no marker is found.
CharsetIndex detectCharset(std::string_view requestBytes);

// The code page that decodes a request in the given charset.
unsigned decodeCodePage(CharsetIndex charset);

// The code page that encodes a response in the given charset; CP_ACP (0)
// for a value that names no charset.
unsigned encodeCodePage(CharsetIndex charset);

}  // namespace chatterwick
