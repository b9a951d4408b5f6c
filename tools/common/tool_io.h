#pragma once
// The streams and facts of one run of a program, passed in so that tests can
// run the program in their own process.

#include <filesystem>
#include <istream>
#include <ostream>

namespace chatterwick::tool {

struct ToolIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    std::filesystem::path executableDirectory;  // where the default plug-in is sought
};

// Exit statuses shared by the subcommands.
constexpr int EXIT_FAILED = 1;  // a step or a check failed, or the plug-in cannot be had
constexpr int EXIT_USAGE = 2;   // the command line or the session is not understood

}  // namespace chatterwick::tool
