#pragma once
// The whole program behind main(), with its streams passed in so that tests
// can run it in their own process.

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace chatterwick::tool {

struct ToolIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    std::filesystem::path executableDirectory;  // where the default plug-in is sought
};

// The arguments after the program's name; returns the exit status.
int runTool(const std::vector<std::string>& arguments, const ToolIo& io);

}  // namespace chatterwick::tool
