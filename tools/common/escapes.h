#pragma once
// The escapes of a request line in a session, so that a block can hold any
// byte sequence: text that is encoded in the block's charset, and raw bytes
// that go into the block as they are.
//
//   \\      a backslash            \r  CR         \n  LF        \t  TAB
//   \xHH    the byte HH, as is     \uHHHH  the character U+HHHH (encoded)
//
// Any other backslash sequence is an error, so that a mistyped escape is
// never sent silently.

#include <string>
#include <string_view>
#include <vector>

namespace chatterwick::tool {

struct LinePiece {
    bool isRawBytes = false;
    std::u16string text;  // when !isRawBytes
    std::string bytes;    // when isRawBytes

    friend bool operator==(const LinePiece&, const LinePiece&) = default;
};

using EscapedLine = std::vector<LinePiece>;

struct EscapeResult {
    EscapedLine pieces;
    std::string error;  // empty on success
};

// Reads one line of UTF-8 session text.
EscapeResult readEscapes(std::string_view line);

}  // namespace chatterwick::tool
