#pragma once
// The little the program needs to know about its console.

namespace chatterwick::tool {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Whether the user reads Japanese: the interface language on Windows, the
// locale's language (LC_ALL, LC_MESSAGES, LANG) elsewhere.
bool userReadsJapanese();

// Makes the console show UTF-8 and colours where it needs telling, and
// line ends come out as LF alone.
void prepareConsole();

}  // namespace chatterwick::tool
