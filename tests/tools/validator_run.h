#pragma once
// The validator as its tests run it: with a line for every check, its lines
// without the verdict, and the small plug-ins built to be judged
// (tests/tools/broken_plugins/).

#include <string>
#include <vector>

#include "program_run.h"

namespace chatterwick::tool {

inline constexpr int OUR_WIDTH = static_cast<int>(sizeof(void*) * 8);
#ifdef _WIN32
inline constexpr bool WINDOWS = true;
#else
inline constexpr bool WINDOWS = false;
#endif

// The validator with a line for every check (--verbose after "check").
ProgramRun runVerbose(std::vector<std::string> arguments, bool withErrors = false);

// Its lines without the verdict: a line for each check, and the count.
std::vector<std::string> checkLines(const ProgramRun& run);

// A plug-in with one fault, one that goes for the runner itself, one with a
// habit of sound plug-ins.
std::string brokenPlugin(const std::string& fault);
std::string hostilePlugin(const std::string& fault);
std::string habitPlugin(const std::string& habit);

}  // namespace chatterwick::tool
