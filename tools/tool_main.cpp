/*
 * Turns the command line into one action and an exit status. runTool parses the arguments, and
 * runParsed picks a subcommand from a table, then either prints a text that was asked for or runs
 * the subcommand. Standard exceptions thrown on the way end in runTool as a message and
 * EXIT_FAILED.
 */
#include "tools/tool_main.h"

#include "tools/check/check_runner.h"
#include "tools/options.h"
#include "tools/simulator/demo_session.h"
#include "tools/simulator/simulator.h"

namespace chatterwick::tool {
namespace {

constexpr const char* PROGRAM = "chatterwick-host";

// The program's subcommands: the simulator when none is named, and the
// validator. Each takes the whole command line as parsed.
struct Subcommand {
    // Plain function pointers, so the lambdas in the table cannot capture anything.
    bool (*chosen)(const Options& options);
    std::string (*usage)();
    int (*run)(const Options& options, const ToolIo& io);
};

// The order matters: the simulator accepts any options and must stay last, or the validator would
// never be chosen. The validator's run dereferences options.check, which its chosen has tested.
const Subcommand SUBCOMMANDS[] = {
    {[](const Options& options) { return options.check.has_value(); }, checkUsageText,
     [](const Options& options, const ToolIo& io) { return runChecks(*options.check, io); }},
    {[](const Options&) { return true; }, usageText,
     [](const Options& options, const ToolIo& io) { return runSession(options.session, io); }},
};

const Subcommand& subcommandFor(const Options& options) {
    for (const Subcommand& subcommand : SUBCOMMANDS) {
        if (subcommand.chosen(options)) {
            return subcommand;
        }
    }
    // The same entry that the loop ends on, since its chosen is always true.
    return SUBCOMMANDS[std::size(SUBCOMMANDS) - 1];
}

// The first request that applies wins: help together with version prints only the help, and that
// of the chosen subcommand.
int runParsed(const Options& options, const ToolIo& io) {
    const Subcommand& subcommand = subcommandFor(options);
    if (options.help) {
        io.out << subcommand.usage();
        return 0;
    }
    if (options.version) {
        io.out << PROGRAM << ' ' << CHATTERWICK_VERSION << '\n';
        return 0;
    }
    if (options.printDemo) {
        io.out << demoSession();
        return 0;
    }
    return subcommand.run(options, io);
}

}  // namespace

int runTool(const std::vector<std::string>& arguments, const ToolIo& io) {
    try {
        const ParsedOptions parsed = parseOptions(arguments);
        if (!parsed.error.empty()) {
            io.err << PROGRAM << ": " << parsed.error << '\n';
            return EXIT_USAGE;
        }
        return runParsed(parsed.options, io);
    } catch (const std::exception& failure) {
        io.err << PROGRAM << ": " << failure.what() << '\n';
        return EXIT_FAILED;
    }
}

}  // namespace chatterwick::tool
