// chatterwick-host run through the shell, as a user runs it.

#include "program_run.h"

#include <cstdio>
#include <sstream>

#include "hostkit/plugin_library.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace chatterwick::tool {

std::vector<std::string> ProgramRun::outLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

ProgramRun runToolProgram(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    std::string command =
        "\"\"" + hostkit::pathText(hostkit::executableDirectory() / "chatterwick-host.exe") + "\"";
    for (const std::string& argument : arguments) {
        command += " \"" + argument + "\"";
    }
    command += "\"";
    FILE* const pipe = _popen(command.c_str(), "rb");
#else
    std::string command =
        "'" + hostkit::pathText(hostkit::executableDirectory() / "chatterwick-host") + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    FILE* const pipe = popen(command.c_str(), "r");
#endif
    ProgramRun run;
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, n);
    }
#ifdef _WIN32
    run.status = _pclose(pipe);
#else
    const int waitStatus = pclose(pipe);
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
    return run;
}

std::string builtLibrary(const std::string& fileName) {
#ifdef _WIN32
    return hostkit::pathText(hostkit::executableDirectory() / fileName);
#else
    return hostkit::pathText(hostkit::executableDirectory() / ".." / "lib" / fileName);
#endif
}

}  // namespace chatterwick::tool
