#pragma once
// How a process ended, in words, for the validator's verdicts and the
// simulator's crash line: "signal 11, Segmentation fault" on Linux,
// "exception 0xc0000005, access violation" or "exit status 3, as from abort"
// on Windows.

#include <cstddef>
#include <string>

namespace chatterwick::tool {

#ifdef _WIN32
// Writes into text, without allocating (a crashed process may have lost its
// heap); the empty text for status 0.
void describeExitCode(unsigned long code, char* text, std::size_t size);
std::string exitCodeEnding(unsigned long code);
#else
std::string signalEnding(int signal);
#endif

}  // namespace chatterwick::tool
