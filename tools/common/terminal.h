#pragma once
// The little the program needs to know about its console.

namespace chatterwick::tool {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Makes the console show UTF-8 and colours where it needs telling, and
// line ends come out as LF alone.
void prepareConsole();

}  // namespace chatterwick::tool
