/*
 * Adds --verbose to the tests' validator runs, strips the verdict from their output, and turns a
 * fault or habit name into its plug-in library's path.
 */
#include "validator_run.h"

#include <algorithm>

namespace chatterwick::tool {

ProgramRun runVerbose(std::vector<std::string> arguments, bool withErrors) {
    const auto check = std::find(arguments.begin(), arguments.end(), "check");
    // Arguments without "check" pass through unchanged, and check + 1 is never formed from end().
    if (check != arguments.end()) {
        arguments.insert(check + 1, "--verbose");
    }
    return runToolProgram(arguments, withErrors);
}

std::vector<std::string> checkLines(const ProgramRun& run) {
    std::vector<std::string> lines = run.outLines();
    // Lines are dropped by their beginning alone, wherever they stand, so a check's line starting
    // with two spaces would go too.
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("Safe to install: ") || line.starts_with("  ") ||
               line.starts_with(R"({"verdict":)") || line.starts_with(R"({"ids":)");
    });
    return lines;
}

std::string brokenPlugin(const std::string& fault) {
    // For example, "crash" gives "broken_plugin_crash" followed by the suffix.
    return builtLibrary("broken_plugin_" + fault + BROKEN_PLUGIN_SUFFIX);
}

std::string hostilePlugin(const std::string& fault) {
    return builtLibrary("hostile_plugin_" + fault + BROKEN_PLUGIN_SUFFIX);
}

std::string habitPlugin(const std::string& habit) {
    return builtLibrary("habit_plugin_" + habit + BROKEN_PLUGIN_SUFFIX);
}

}  // namespace chatterwick::tool
