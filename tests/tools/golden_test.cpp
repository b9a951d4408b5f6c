// What chatterwick-host prints, held in files: each folder of tests/golden/
// is a case that this test replays, as a user runs the program.
//
//   command   the arguments, one a line; a line "@json@" stands where --json
//             goes, and a case with one is run twice: without it (text) and
//             with it (json)
//   text      what the program prints (standard output, then standard error)
//   json      the same for the run with --json
//   status    the exit status of both runs, when it is not 0
//   *.session and any other files the command names
//
// In the arguments, and back in what the program prints, @case@ stands for
// the case's folder, @plugin@ for the Chatterwick library built beside the
// program (as the program finds it) and @built:NAME@ for another library of the project (NAME
// without the platform's prefix and suffix, as broken_plugin_no_zero or fake_plugin).
//
// CHATTERWICK_REFRESH_GOLDEN=1 writes what the program prints into the files
// instead of comparing (docs/building-and-testing.md).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/plugin_library.h"
#include "program_run.h"

namespace chatterwick::tool {
namespace {

namespace fs = std::filesystem;

const fs::path GOLDEN = fs::path(GOLDEN_CASES);

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool refreshing() {
    const char* const refresh = std::getenv("CHATTERWICK_REFRESH_GOLDEN");
    return refresh != nullptr && std::string(refresh) == "1";
}

// A placeholder and what it stands for on this machine.
using Substitution = std::pair<std::string, std::string>;

// A library of the project: its name with the platform's suffix, or with
// its prefix too, as CMake names a library that does not set its own.
std::string builtNamed(const std::string& name) {
    const std::string bare = builtLibrary(name + BROKEN_PLUGIN_SUFFIX);
    return fs::exists(bare) ? bare : builtLibrary(LIBRARY_PREFIX + name + BROKEN_PLUGIN_SUFFIX);
}

std::string builtChatterwick() {
    for (const fs::path& candidate :
         hostkit::defaultPluginCandidates(hostkit::executableDirectory())) {
        if (fs::exists(candidate)) {
            return hostkit::pathText(candidate.lexically_normal());
        }
    }
    return {};
}

// The argument with its placeholders filled in; each one filled is noted.
std::string filledIn(std::string argument, const fs::path& folder,
                     std::vector<Substitution>& used) {
    const auto fill = [&](const std::string& placeholder, const std::string& value) {
        for (std::size_t at; (at = argument.find(placeholder)) != std::string::npos;) {
            argument.replace(at, placeholder.size(), value);
            used.emplace_back(placeholder, value);
        }
    };
    const std::size_t filled = used.size();
    fill("@case@", hostkit::pathText(folder));
    if (used.size() > filled) {
        // The validator names a session file whole, on Windows with its drive.
        used.emplace_back("@case@", hostkit::pathText(fs::absolute(folder)));
    }
    fill("@plugin@", builtChatterwick());
    for (std::size_t at; (at = argument.find("@built:")) != std::string::npos;) {
        const std::size_t end = argument.find('@', at + 7);
        const std::string name = argument.substr(at + 7, end - at - 7);
        fill(argument.substr(at, end - at + 1), builtNamed(name));
    }
    return argument;
}

// What the program printed, in the files' terms: lines ended by LF, and
// every value a placeholder stood for (the plug-in found beside the program
// too, and each as JSON writes it) put back as the placeholder, the longest
// first.
std::string asInFiles(std::string output, std::vector<Substitution> used) {
    for (std::size_t at; (at = output.find("\r\n")) != std::string::npos;) {
        output.replace(at, 2, "\n");
    }
    used.emplace_back("@plugin@", builtChatterwick());
    // A Windows path in JSON has its backslashes doubled.
    for (std::size_t i = 0, count = used.size(); i < count; ++i) {
        std::string escaped;
        for (const char c : used[i].second) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        if (escaped != used[i].second) {
            used.emplace_back(used[i].first, escaped);
        }
    }
    std::sort(used.begin(), used.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& [placeholder, value] : used) {
        for (std::size_t at; !value.empty() && (at = output.find(value)) != std::string::npos;) {
            output.replace(at, value.size(), placeholder);
        }
    }
    return output;
}

struct GoldenRun {
    std::string output;
    int status = 0;
};

GoldenRun runCase(const fs::path& folder, bool json) {
    std::vector<Substitution> used;
    std::vector<std::string> arguments;
    std::istringstream command(fileText(folder / "command"));
    for (std::string line; std::getline(command, line);) {
        if (line == "@json@") {
            if (json) {
                arguments.emplace_back("--json");
            }
        } else if (!line.empty()) {
            arguments.push_back(filledIn(line, folder, used));
        }
    }
    const ProgramRun run = runToolProgram(arguments, true);
    // Where the child cannot be isolated from the validator (on Windows), every
    // result says so: the files hold what the results say besides.
    return {asInFiles(withoutIsolationNotes(run.out), used), run.status};
}

int expectedStatus(const fs::path& folder) {
    return fs::exists(folder / "status") ? std::stoi(fileText(folder / "status")) : 0;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, PrintsWhatItsFilesHold) {
    const fs::path folder = GOLDEN / GetParam();
    const bool twoForms = fileText(folder / "command").find("@json@") != std::string::npos;
    for (const bool json : twoForms ? std::vector{false, true} : std::vector{false}) {
        const fs::path expected = folder / (json ? "json" : "text");
        const GoldenRun run = runCase(folder, json);
        if (refreshing()) {
            std::ofstream(expected, std::ios::binary) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, expectedStatus(folder)) << expected;
        EXPECT_EQ(run.output, fileText(expected)) << expected;
    }
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(GOLDEN)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(caseNames()), [](const auto& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
}  // namespace chatterwick::tool
