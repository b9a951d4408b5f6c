/*
 * Describes the program as a table of two commands, the unnamed one that plays sessions and check,
 * and hands it with the arguments to runProgram. The callbacks of an entry share that command's
 * options by reference: one declares them on the command line, another uses them for the run.
 */
#include "tools/tool_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "tools/check/check_options.h"
#include "tools/check/check_runner.h"
#include "tools/check/report/phrases.h"
#include "tools/common/program_frame.h"
#include "tools/common/terminal.h"
#include "tools/simulator/simulator_options.h"

namespace chatterwick::tool {
namespace {

constexpr const char* PROGRAM = "chatterwick-host";

// Before the word check only what means the same to check is taken: --json,
// besides the frame's --help and --version; the simulator's options are
// refused there.
void takeOptionsBeforeCheck(const CLI::App& program, CheckOptions& check) {
    // Options that were not given have a count of 0 and are passed over. So "--json check" sets
    // check.json, while "--color never check" is refused with a message that starts with
    // "--color".
    for (const CLI::Option* option : program.get_options()) {
        const std::string name = option->get_name();
        if (option->count() == 0 || name == "--help" || name == "--version") {
            continue;
        }
        if (name != "--json") {
            throw UsageError((option->get_positional() ? "a session " : name + " ") +
                             "before check is the simulator's, not check's (see check --help)");
        }
        check.json = true;
    }
}

// A usage error of check in the language check tells its verdict in: the
// one --lang names, else the user's.
std::string usageWordsOfCheck(const std::vector<std::string>& arguments,
                              const std::string& message) {
    // Searches the raw arguments, since after a usage error the parsed options may be incomplete.
    if (std::ranges::find(arguments, "check") == arguments.end()) {
        return message;
    }
    std::string named;
    // The last --lang wins, in either form; substr(7) cuts off "--lang=", leaving "ja" of
    // "--lang=ja". A --lang with nothing after it is passed over.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--lang" && i + 1 < arguments.size()) {
            named = arguments[i + 1];
        } else if (arguments[i].starts_with("--lang=")) {
            named = arguments[i].substr(7);
        }
    }
    return usageWords(message, languageNamed(named, userReadsJapanese()));
}

}  // namespace

int runTool(const std::vector<std::string>& arguments, const ToolIo& io) {
    SimulatorOptions simulator;
    CheckOptions check;
    const Command commands[] = {
        {"", simulatorUsageText, "session",
         [&simulator](CLI::App& app) { declareSimulatorOptions(app, simulator); },
         [&simulator](const ToolIo& runIo) { return runSimulator(simulator, runIo); }},
        {"check", checkUsageText, "plug-in",
         [&check](CLI::App& app) {
             declareCheckOptions(app, check);
             // check is a subcommand, so its parent app holds the options written before the word.
             app.final_callback(
                 [&app, &check] { takeOptionsBeforeCheck(*app.get_parent(), check); });
         },
         [&check](const ToolIo& runIo) {
             requirePlugin(check);
             return runChecks(check, runIo);
         }},
    };
    return runProgram({PROGRAM, CHATTERWICK_VERSION, usageWordsOfCheck}, commands, arguments, io);
}

}  // namespace chatterwick::tool
