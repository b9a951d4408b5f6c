#pragma once
// The chatterwick-host program built beside the tests, run as a process of
// its own, and libraries built by the project.

#include <string>
#include <vector>

namespace chatterwick::tool {

struct ProgramRun {
    int status = -1;
    std::string out;  // its standard output, and its standard error when asked for

    // Its lines without the notes that the children are not isolated from
    // the validator (a line before the results on Windows, the end of each
    // result where Linux refuses the namespaces); the tests of the isolation
    // itself read out.
    std::vector<std::string> outLines() const;
};

// launcher (Linux only): a command the program is run under, as "unshare -U".
// The program's output with that note taken out of every line.
std::string withoutIsolationNotes(const std::string& output);

ProgramRun runToolProgram(const std::vector<std::string>& arguments, bool withErrors = false,
                          const std::string& launcher = {});

// A library built by this project: beside the test program on Windows, in
// ../lib on Linux.
std::string builtLibrary(const std::string& fileName);

// A library's first bytes, of a width in bits: ELF's class byte, or PE's
// machine field.
std::string libraryHeaderOfWidth(bool pe, int width);

}  // namespace chatterwick::tool
