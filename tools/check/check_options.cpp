// The check subcommand's command line, read by the programs' frame.

#include "tools/check/check_options.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <utility>

#include "tools/check/battery/battery.h"
#include "tools/common/program_frame.h"

namespace chatterwick::tool {
namespace {

// Written by hand and not derived from the declarations below, so an option that is added, renamed
// or given another range has to be changed in both places. The defaults told here, such as 5000
// for --timeout-ms, are not set by declareCheckOptions either. As a raw string it keeps its line
// breaks and indentation as they stand, and a closing parenthesis directly followed by a double
// quote would end it early.
constexpr const char* CHECK_USAGE = R"(Usage: chatterwick-host check [OPTIONS] PLUGIN

Judges any PLUGIN/2.0 plug-in: runs a battery of checks against the library,
each in a fresh child process with a time limit, keeping the host's side of
the memory contract and watching the plug-in's, and ends with a verdict.
Each run copies the plug-in's folder into a folder of its own, opens the
library from there and gives load that folder; the children's current folder
is an empty one of the run. Nothing is written elsewhere.

Options:
  --level LEVEL     basic (the library can be driven at all), standard (the
                    default: nothing that can crash, hang, corrupt, leak
                    without bound or mislead the host; what harms no host is
                    a note) or strict (the protocol followed to the letter,
                    notes fail, and calls the host never makes); a level
                    includes the ones before it
  --include NAME    run only the named checks (repeatable, or NAME,NAME)
  --exclude NAME    leave the named checks out (repeatable, or NAME,NAME)
  --list            list the checks with their level, description and why
                    they are at that level, and exit
  --seed N          the seed of the random session (printed with its failures,
                    to replay them); default 1
  --timeout-ms T    the time one call of an export may take before the
                    plug-in counts as hung in it (default 5000, the host's
                    patience); a whole check may take a minute and a quarter
                    of a second more per call
  --id ID           one of the plug-in's own request IDs (repeatable, or
                    ID,ID): the check own-ids sends each as GET and NOTIFY in
                    every charset, with no, one, two, many and hostile
                    references and without its optional header lines, and the
                    random session and the charset and cycle checks send them
                    too
  --folder DIR      the plug-in's folder, copied for the run (default: the
                    library's folder, if it holds no more than 64 MB)
  --keep            keep the run's folder (the copy, and the plug-in's files
                    written there) and name it; each failing check's session
                    is recorded in its folder sessions/, as with --record
  --record DIR      write for each failing check DIR/CHECK.session, its calls
                    up to the failure as a session that chatterwick-host
                    replays (named in the report)
  --session FILE    a session file of the simulator (see chatterwick-host
                    --help), played as the check session: every answer judged;
                    its load lines with a folder get the run's folder
  --verbose         a line for every check, with its result, after the verdict
  --lang LANG       the verdict in Japanese (ja) or English (en); by default
                    in the user's interface language (on Linux, the locale's)
  --json            one JSON object per check, the verdict and a summary line,
                    for scripts
  --junit FILE      also write the run as JUnit XML, for CI (a testsuite of a
                    testcase per check: failures with their kind and request,
                    skipped ones with the reason); - writes it to standard
                    output instead of the report
  -h, --help        show this text and exit

The report opens with a verdict a host's user can act on ("Safe to install:
no. It crashes the host." or "Safe to install: yes, with 2 notes.") and tells
each kind of fault once, with the checks it appeared in and the first request
that showed it; then the request IDs it found in the library and tried, the
files the plug-in wrote outside its folder, that checking runs the plug-in's
code with your rights, and the count of checks passed, failed and skipped.

Exit status: 0 when no check failed; 1 when a check failed (or the host
cannot load the library); 2 for a usage error (an unknown check or level, a
missing PLUGIN, a file that is missing, unreadable or no library).
)";

}  // namespace

// Only declares: the values are written into options when app parses the command line. The
// callbacks and bound fields refer to options itself, so it must outlive that parse. An option
// that is not given leaves its field as it was.
void declareCheckOptions(CLI::App& app, CheckOptions& options) {
    app.add_option_function<std::string>("--level", [&options](const std::string& value) {
        // An unknown level is refused while parsing, so the text stored below is one that
        // levelNamed accepts.
        if (!levelNamed(value)) {
            throw UsageError("--level takes basic, standard or strict");
        }
        options.level = value;
    });
    // Each of these may be given again, or hold names joined by commas.
    for (auto [name, names] :
         {std::pair{"--include", &options.include}, std::pair{"--exclude", &options.exclude},
          std::pair{"--id", &options.ids}}) {
        // Without allow_extra_args(false), CLI11 lets a list option take the arguments that follow
        // it, and PLUGIN would end up among the names. With it, "--include a,b --include c my.dll"
        // gives include the names a, b and c and leaves my.dll as the plug-in. The pairs last only
        // for this loop, but each pointer leads to a field of options, so what is bound here stays
        // valid.
        app.add_option(name, *names)->delimiter(',')->allow_extra_args(false);
    }
    app.add_flag("--list", options.list);
    app.add_flag("--json", options.json);
    app.add_flag("--verbose", options.verbose);
    app.add_option_function<std::string>("--lang", [&options](const std::string& value) {
        // The comparison is exact, so "JA" is refused. Without --lang the field keeps its initial
        // value.
        if (value != "ja" && value != "en") {
            throw UsageError("--lang takes ja or en");
        }
        options.language = value;
    });
    app.add_option_function<std::string>("--seed", [&options](const std::string& value) {
        // The bounds span all 64 bits, as randomSession seeds its 64-bit generator with the number
        // directly.
        options.seed = numberValue("--seed", value, 0, std::numeric_limits<std::uint64_t>::max());
    });
    app.add_option_function<std::string>("--timeout-ms", [&options](const std::string& value) {
        // At least one millisecond and at most an hour (3600000 / 1000 / 60 = 60 minutes). The
        // upper bound also fits an int, so the cast loses nothing.
        options.timeoutMs = static_cast<int>(numberValue("--timeout-ms", value, 1, 3600000));
    });
    app.add_option("--session", options.sessionFile);
    // The "-" that stands for standard output is stored like a file name; nothing here treats it
    // differently.
    app.add_option("--junit", options.junitFile);
    app.add_option("--record", options.recordFolder);
    app.add_option("--folder", options.folder);
    app.add_flag("--keep", options.keep);
    // The child's own, which no user gives.
    app.add_option("--run-one", options.childCheck)->group("");
    // An empty group keeps an option out of the help CLI11 generates, while it is still parsed as
    // usual. CHECK_USAGE leaves these four out as well.
    app.add_option("--channel", options.childChannel)->group("");
    app.add_option("--token", options.token)->group("");
    app.add_option("--session-name", options.sessionName)->group("");
    // A name without dashes makes this the positional argument. It is not marked as required,
    // because --list works without a plug-in; requirePlugin makes that distinction.
    app.add_option("PLUGIN", options.pluginPath);
}

void requirePlugin(const CheckOptions& options) {
    // Meaningful only after parsing, when both fields have their values. "check --list" passes
    // with no plug-in, while a bare "check" is a usage error; an empty PLUGIN argument counts as
    // none.
    if (options.pluginPath.empty() && !options.list) {
        throw UsageError("check needs the plug-in library to judge (see check --help)");
    }
}

std::string checkUsageText() {
    return CHECK_USAGE;
}

}  // namespace chatterwick::tool
