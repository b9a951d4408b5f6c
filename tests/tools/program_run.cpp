// chatterwick-host run through the shell, as a user runs it.

#include "program_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "hostkit/plugin_library.h"
#include "tools/common/utf8.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace chatterwick::tool {
namespace {

#ifndef _WIN32
// Natively the validator names what a plug-in wrote in the home folder. The
// programs these tests run get a home of their own, in the build tree, so
// that what other programs of the machine write in the user's meanwhile is
// never taken for the plug-in's. (Under Wine the prefix's folders are its own.)
[[maybe_unused]] const bool homeOfTheTests = [] {
    const std::filesystem::path home = hostkit::executableDirectory() / "tests-home";
    std::error_code error;
    std::filesystem::create_directories(home, error);
    return setenv("HOME", home.c_str(), 1) == 0;
}();
#endif

#ifdef _WIN32
std::wstring widened(const std::string& utf8) {
    const std::u16string units = decodeUtf8(utf8).value_or(u"");
    return std::wstring(units.begin(), units.end());
}
#endif

}  // namespace

namespace {

// The note ends the result's detail: in parentheses after a pass, after "; "
// or alone in a failure's detail, and before the closing quote in JSON.
std::string withoutIsolationNote(std::string line) {
    static const std::regex NOTE(
        R"(( \(not isolated from the validator: .*\)$)|((; )?not isolated from the validator: [^"]*))");
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    if (carriageReturn) {
        line.pop_back();
    }
    return std::regex_replace(line, NOTE, "") + (carriageReturn ? "\r" : "");
}

// The line told once before the count, of the checks' reach.
bool isIsolationLine(const std::string& line) {
    return line.starts_with("Checking runs the plug-in's code with your rights.") ||
           line.starts_with("確認では、あなたの権限でプラグインのコードが実行されます。") ||
           line.starts_with(R"({"note":"not isolated from the validator: )");
}

}  // namespace

std::string withoutIsolationNotes(const std::string& output) {
    std::string kept;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        kept += isIsolationLine(line) ? std::string() : withoutIsolationNote(line) + "\n";
    }
    if (!output.empty() && output.back() != '\n' && !kept.empty() && kept.back() == '\n') {
        kept.pop_back();
    }
    return kept;
}

std::vector<std::string> ProgramRun::outLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        if (!isIsolationLine(line)) {
            lines.push_back(withoutIsolationNote(line));
        }
    }
    return lines;
}

namespace {

// A check's words in English whatever the language of the machine the tests
// run on, unless the test names one (with --lang, or in the launcher's
// environment).
std::vector<std::string> inEnglishUnlessNamed(std::vector<std::string> arguments,
                                              const std::string& launcher) {
    const bool named = std::ranges::find(arguments, "--lang") != arguments.end() ||
                       launcher.find("LANG=") != std::string::npos;
    if (!named && !arguments.empty() && arguments.front() == "check") {
        arguments.insert(arguments.begin() + 1, {"--lang", "en"});
    }
    return arguments;
}

}  // namespace

ProgramRun runToolProgram(const std::vector<std::string>& given, bool withErrors,
                          [[maybe_unused]] const std::string& launcher) {
    const std::vector<std::string> arguments = inEnglishUnlessNamed(given, launcher);
    const std::string errorsToo = withErrors ? " 2>&1" : "";
#ifdef _WIN32
    std::string command =
        "\"\"" + hostkit::pathText(hostkit::executableDirectory() / "chatterwick-host.exe") + "\"";
    for (const std::string& argument : arguments) {
        command += " \"" + argument + "\"";
    }
    command += errorsToo + "\"";
    // The wide command line, so that a path of any characters reaches the
    // program as the shell has it.
    const std::wstring wide = widened(command);
    FILE* const pipe = _wpopen(wide.c_str(), L"rb");
#else
    std::string command = (launcher.empty() ? "" : launcher + " ") + "'" +
                          hostkit::pathText(hostkit::executableDirectory() / "chatterwick-host") +
                          "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += errorsToo;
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

std::string libraryHeaderOfWidth(bool pe, int width) {
    if (!pe) {
        // The literal is cut after \x7f because the E of ELF would be read as another hex digit.
        // Four signature bytes, the class byte and 59 zeros make 64 bytes.
        return std::string(
                   "\x7f"
                   "ELF",
                   4) +
               static_cast<char>(width == 32 ? 1 : 2) + std::string(59, '\0');
    }
    // The four bytes at 0x3c hold the offset of the PE signature, here 0x40, and the machine field
    // follows the signature at 0x44. It is stored low byte first: 0x014c for 32 bits, 0x8664 for
    // 64.
    std::string bytes(0x48, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = 0x40;
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    bytes[0x44] = static_cast<char>(width == 32 ? 0x4c : 0x64);
    bytes[0x45] = static_cast<char>(width == 32 ? 0x01 : 0x86);
    return bytes;
}

}  // namespace chatterwick::tool
