#pragma once
// Text from a plug-in made safe to print on a terminal: control characters
// (C0, DEL, C1) and what is no text (a lone surrogate, a byte outside any
// UTF-8 sequence) are shown as escapes, so that nothing a plug-in sends can
// move the cursor, recolour a line or hide one.

#include <string>
#include <string_view>
#include <vector>

namespace chatterwick::tool {

enum class Backslash { AsIs, Doubled };

// C0 and DEL as \xHH, C1 and a lone surrogate as \uHHHH; with backslashes
// doubled too a line reads back as a request line of a session.
std::string visibleText(std::u16string_view text, Backslash backslash = Backslash::AsIs);

// The same for bytes meant as UTF-8; a byte of no valid sequence as \xHH.
std::string visibleBytes(std::string_view bytes);

// Cuts text at CR LF, lone CR and lone LF, as a terminal shows it; a line
// end at the very end opens no further line.
std::vector<std::u16string> splitLines(std::u16string_view text);

}  // namespace chatterwick::tool
