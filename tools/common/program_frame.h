#pragma once
// The frame of both programs' command lines, read with CLI11: the program's
// name, -h/--help and --version, the wording of usage errors and the exit
// statuses. Each command declares its own options, beside the struct they
// fill; the frame reads the line, refuses what no command takes and runs the
// command that the line chose.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_io.h"

namespace CLI {
class App;
}  // namespace CLI

namespace chatterwick::tool {

// A command line that is not understood, as a command's own options or
// checks find it; the frame reports it as it reports its own (EXIT_USAGE).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One command of a program: the program's own (the first, named by no word)
// or a subcommand, named by its word.
struct Command {
    std::string word;                        // empty for the program's own command
    std::string (*usage)();                  // what --help shows
    const char* positional;                  // what its one positional argument is, or nullptr
    std::function<void(CLI::App&)> declare;  // its options, into its own struct
    std::function<int(const ToolIo&)> run;   // once the line is understood; may throw UsageError
};

// The program's name, as its messages and --version begin.
struct Program {
    const char* name;
    const char* version;
    // A usage error's message in the words of the user the arguments tell
    // (the message as it is when none is given).
    std::string (*usageWords)(const std::vector<std::string>& arguments,
                              const std::string& message) = nullptr;
};

// Reads the arguments after the program's name and runs the command they
// choose; returns the exit status: 0 after --help or --version, EXIT_USAGE
// after "NAME: message" for a line not understood, EXIT_FAILED after
// "NAME: what" for an exception, or the command's own.
int runProgram(const Program& program, std::span<const Command> commands,
               const std::vector<std::string>& arguments, const ToolIo& io);

// The values that several options take, read from the command line's UTF-8:
// each returns the value or throws a UsageError that names the option.
std::u16string textValue(std::string_view option, const std::string& value);
std::u16string pathValue(std::string_view option, const std::string& value);  // not empty
// A window class's name: the system takes 1 to 255 characters.
std::u16string windowClassValue(std::string_view option, const std::string& value);
// A whole number from least to most.
std::uint64_t numberValue(std::string_view option, const std::string& value, std::uint64_t least,
                          std::uint64_t most);

}  // namespace chatterwick::tool
