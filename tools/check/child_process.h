#pragma once
// Runs one check in a child process of this program, with a time limit, and
// reads what it tells; a crash or a hang ends the child, never the parent.

#include <string>
#include <vector>

namespace chatterwick::tool {

struct ChildOutcome {
    std::string output;  // what it wrote to its standard output
    bool timedOut = false;
    // How it ended without finishing: "signal 11, Segmentation fault",
    // "exception 0xc0000005", "exit status 3"; empty when it exited with 0.
    std::string ending;
};

// This program again with the arguments; its standard error and input are the
// null device.
ChildOutcome runThisProgram(const std::vector<std::string>& arguments, int timeoutMs);

// In the child: a crash ends the process at once, with no debugger and no
// dialog, and its standard output flushed.
void endQuietlyOnCrash();

// In the child: ends the process without running exit handlers (a plug-in
// under check may have left anything behind).
[[noreturn]] void endChild();

}  // namespace chatterwick::tool
