// The command line of chatterwick-host, read with CLI11.

#include "tools/options.h"

#include <CLI/CLI.hpp>

#include "tools/check/battery/battery.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

// The text is written by hand and tied to nothing in the parser, so an option added, renamed or
// given another default in parseOptions has to be changed here too. It is a raw string: the
// backslashes of the escape table and of the example path stand as typed, and the first closing
// parenthesis directly followed by a double quote would end it.
constexpr const char* USAGE = R"(Usage: chatterwick-host [OPTIONS] [SESSION]
       chatterwick-host check [OPTIONS] PLUGIN   (see check --help)

Plays the host of a PLUGIN/2.0 plug-in: loads the plug-in library, drives it
through its exports load, request and unload exactly as the host does, and
shows every answer and every status message the plug-in sends to the
messenger's windows, which this program opens itself.

SESSION is a session file, or - for standard input (a prompt when that is a
terminal). Without SESSION the built-in demo runs.

Options:
  --plugin PATH     the plug-in library to load (default: the Chatterwick
                    library built beside this program)
  --window CLASS    open a messenger window of class CLASS before the session;
                    may be given several times and replaces the default
                    window of class MsnMsgrUIManager
  --no-window       open no messenger window before the session
  --no-unload       at the end, release a plug-in that is still loaded without
                    calling unload, so that it ends through process detach
  --json            one JSON object per line for each step and each messenger
                    message, for scripts
  --color WHEN      colour the readable report: auto (on a terminal, the
                    default), always or never
  --demo            print the built-in demo session and exit
  --version         print the program's version and exit
  -h, --help        show this text and exit

Session format (UTF-8, one command a line):
  # text            a comment (blank lines are ignored too)
  open CLASS        open a messenger window of that class
  close CLASS       close the earliest opened window of that class
  load [DIRECTORY]  call load with a fixed block holding DIRECTORY (taken as
                    written, in the OEM code page); a null block without one
  request [METHOD]  start a request; its lines follow, up to a line "end"
  raw               start a raw request, sent exactly as written, up to "end"
  unload            call unload
  detach            release the library without unload; a later step loads
                    it again

In a request every line is sent as written, with CR LF after it and an empty
line closing the block. When the first line does not contain " PLUGIN/2.0",
the line "METHOD PLUGIN/2.0" (GET by default) is put before it. The block is
encoded in the charset that its Charset header names (Shift_JIS, ISO-2022-JP,
EUC-JP or UTF-8; Shift_JIS when there is none). In a raw request nothing is
added: the lines are joined with nothing between them.
Escapes in request lines:
  \\  backslash   \r  CR   \n  LF   \t  TAB
  \xHH    the byte HH, sent as it is (\x01 separates items in a reference)
  \uHHHH  the character U+HHHH, encoded like the text around it

Example:
  load C:\host\plugin\chatterwick\
  request NOTIFY
  ID: OnGhostBoot
  Charset: UTF-8
  Reference0: 0\x011
  Reference1: Emily
  Reference2: shell
  Reference3: emily
  Reference4: default
  end
  unload

At the end of the session a plug-in still loaded is unloaded (see --no-unload).

At a prompt (SESSION is - and standard input a terminal) a step runs as soon
as it is complete; "help" lists the commands and "quit" ends the session, as
does the end of input (Ctrl-D on Linux, Ctrl-Z then Enter on Windows). A
mistyped line is reported and can be typed again, inside a request too.

Exit status: 0 when every step was played; 1 when the plug-in cannot be
loaded, lacks an export or returns no response block, or a messenger window
cannot be opened; 2 for a command-line or session error (reported as
FILE:LINE: message).
)";

// The defaults named here, such as seed 1 and 5000 ms, are not set by addCheckOptions, which only
// binds the fields; they have to agree with the initial values of CheckOptions.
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
                    written there) and name it
  --session FILE    a session file of the simulator (see chatterwick-host
                    --help), played as the check session: every answer judged
  --verbose         a line for every check, with its result, after the verdict
  --lang LANG       the verdict in Japanese (ja) or English (en); by default
                    in the user's interface language (on Linux, the locale's)
  --json            one JSON object per check, the verdict and a summary line,
                    for scripts
  -h, --help        show this text and exit

The report opens with a verdict a host's user can act on ("Safe to install:
no. It crashes the host." or "Safe to install: yes, with 2 notes.") and tells
each kind of fault once, with the checks it appeared in and the first request
that showed it; then the count of checks passed, failed and skipped.

Exit status: 0 when no check failed; 1 when a check failed; 2 for a usage
error (an unknown check or level, a missing PLUGIN).
)";

// "--name: message" from CLI11 back to the tool's own wording.
std::string parseErrorText(const CLI::Error& error) {
    // CLI11 puts the option's name before its own message. For a missing value, "--plugin: 1
    // required TEXT missing" is cut at the colon and becomes "--plugin needs a value".
    std::string text = error.what();
    if (error.get_name() == "ArgumentMismatch") {
        const std::size_t colon = text.find(':');
        return text.substr(0, colon) + " needs a value";
    }
    // The check functions below already name their option, so the prefix goes: "--color: --color
    // takes auto, always or never" keeps only what follows the first colon and space. A text
    // without that separator is kept whole.
    if (error.get_name() == "ValidationError") {
        const std::size_t colon = text.find(": ");
        return colon == std::string::npos ? text : text.substr(colon + 2);
    }
    // Other errors, such as a number that cannot be converted or two options that exclude each
    // other, keep CLI11's wording.
    return text;
}

// As CLI11 expects of a validator, an empty result accepts the value and any other text is the
// error. Text that does not decode from UTF-8 is refused here as well, and parseOptions relies on
// that when it decodes the same value again. The length is counted on the decoded text, not on the
// bytes given.
std::string checkWindowClass(const std::string& value) {
    const auto windowClass = decodeUtf8(value);
    return windowClass && !windowClass->empty() && windowClass->size() <= 255
               ? std::string()
               : "--window needs a class name of 1 to 255 characters";
}

// The comparison is exact, so "Always" is refused. parseOptions treats whatever is neither always
// nor never as Auto, so a new choice needs a change in both places.
std::string checkColour(const std::string& value) {
    return value == "auto" || value == "always" || value == "never"
               ? std::string()
               : "--color takes auto, always or never";
}

// levelNamed decides which names pass; the list in the message is written by hand and has to
// follow it.
std::string checkLevel(const std::string& value) {
    return levelNamed(value) ? std::string() : "--level takes basic, standard or strict";
}

// What is left after CLI11 took its options: unknown options, or more than
// one session.
std::string leftOverError(const std::vector<std::string>& remaining) {
    // An unknown option is reported before a surplus word, wherever it stands: with "b.txt" and
    // "--foo" left over, the message is about --foo. A single "-" is no option but the name of
    // standard input, so it counts as a surplus session.
    for (const std::string& argument : remaining) {
        if (argument.starts_with("-") && argument != "-") {
            return "unknown option " + argument + " (see --help)";
        }
    }
    return remaining.empty() ? std::string() : "only one session may be given";
}

// Before the word check only what check means the same way is taken
// (--help, --version, --json); the simulator's options are refused there.
std::string beforeCheckError(const CLI::App& app) {
    // The loop goes through every option declared on the simulator's parser, so one added there
    // later is refused before check unless it is named here. "--plugin a.dll check b.dll" gives
    // "--plugin before check is the simulator's, not check's". The short -h is covered as well,
    // since get_name gives the long name.
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        if (option->count() > 0 && name != "--help" && name != "--version" && name != "--json") {
            return (option->get_positional() ? "a session " : name + " ") +
                   "before check is the simulator's, not check's (see check --help)";
        }
    }
    // Nothing but the shared flags, or nothing at all, came before the word check.
    return {};
}

// Binds each option to a field that CLI11 writes while it parses, so `options` and `help` must
// outlive the call to parse. A field whose option is not given keeps the value it had.
void addCheckOptions(CLI::App& check, CheckOptions& options, bool& help) {
    // CLI11's own help flag would end the parse with an exception, which parseOptions would report
    // as an error; a plain flag only records the wish.
    check.set_help_flag();
    check.allow_extras();
    check.add_flag("-h,--help", help);
    check.add_option("--level", options.level)->check(checkLevel);
    // A list option would otherwise also take the words after its value. With
    // allow_extra_args(false), "--include a,b lib.dll" gives the names a and b and leaves lib.dll
    // to PLUGIN; the delimiter makes two names of the one value.
    check.add_option("--include", options.include)->delimiter(',')->allow_extra_args(false);
    check.add_option("--exclude", options.exclude)->delimiter(',')->allow_extra_args(false);
    check.add_flag("--list", options.list);
    check.add_flag("--json", options.json);
    check.add_flag("--verbose", options.verbose);
    check.add_option("--lang", options.language)->check(CLI::IsMember({"ja", "en"}));
    check.add_option("--seed", options.seed);
    // Zero and negative times are refused, and so is anything above an hour.
    check.add_option("--timeout-ms", options.timeoutMs)->check(CLI::Range(1, 3600000));
    check.add_option("--id", options.ids)->delimiter(',')->allow_extra_args(false);
    check.add_option("--session", options.sessionFile);
    check.add_option("--folder", options.folder);
    check.add_flag("--keep", options.keep);
    // This option and the two after it parse like the others, but CHECK_USAGE does not mention
    // them.
    check.add_option("--run-one", options.childCheck)->group("");
    check.add_option("--channel", options.childChannel)->group("");
    check.add_option("--token", options.token)->group("");
    // Not marked as required, because --list and --help work without a library; parseOptions tests
    // for it afterwards.
    check.add_option("PLUGIN", options.pluginPath);
}

}  // namespace

// Declares both parsers, parses once, then turns the result into either check's options or the
// simulator's. It prints nothing and lets no parse error of CLI11 escape: a failure is a text in
// `error`, and the options may then be only partly filled, so a caller has to look at `error`
// first.
ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    SessionOptions& session = options.session;
    CLI::App app("chatterwick-host", "chatterwick-host");
    // A path that begins with / is a path on every system, never an option.
    app.allow_windows_style_options(false);
    // The built-in flag has to go before the plain one is added, since CLI11 throws when a name is
    // declared twice.
    app.set_help_flag();
    // Unknown arguments are collected instead of thrown, so that leftOverError can word the
    // message.
    app.allow_extras();
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_flag("--json", session.json);
    app.add_flag("--demo", options.printDemo);
    bool noUnload = false;
    app.add_flag("--no-unload", noUnload);
    app.add_option("--plugin", session.pluginPath);
    std::vector<std::string> windows;
    // One class for each --window, so that in "--window A run.txt" the second word remains the
    // session.
    const auto windowOption =
        app.add_option("--window", windows)->allow_extra_args(false)->check(checkWindowClass);
    // Giving both options fails within parse, so the code below never meets the two together.
    app.add_flag("--no-window")->excludes(windowOption);
    std::string colour = "auto";
    app.add_option("--color", colour)->check(checkColour);
    app.add_option("SESSION", session.session);

    // Kept apart from the result and moved into options.check only when the word check was given.
    CheckOptions check;
    bool checkHelp = false;
    CLI::App* const checkCommand = app.add_subcommand("check");
    checkCommand->allow_windows_style_options(false);
    addCheckOptions(*checkCommand, check, checkHelp);
    try {
        // CLI11 takes arguments from the back of the vector and uses it up, so it gets a reversed
        // copy: "--json", "run.txt" is passed as "run.txt", "--json".
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::Error& error) {
        parsed.error = parseErrorText(error);
        return parsed;
    }
    const bool checking = checkCommand->parsed();
    // What follows the word check is parsed by the subcommand, which keeps its own leftovers.
    parsed.error = leftOverError(checking ? checkCommand->remaining() : app.remaining());
    if (!parsed.error.empty()) {
        return parsed;
    }
    if (checking) {
        if (parsed.error = beforeCheckError(app); !parsed.error.empty()) {
            return parsed;
        }
        // --json counts on either side of the word check, and so does --help on the next line.
        check.json = check.json || session.json;
        options.help = options.help || checkHelp;
        if (check.pluginPath.empty() && !check.list && !options.help) {
            parsed.error = "check needs the plug-in library to judge (see check --help)";
        }
        options.check = std::move(check);
        return parsed;
    }
    // The option is negative and the field positive: without --no-unload the plug-in is unloaded
    // at the end.
    session.unloadAtEnd = !noUnload;
    session.colour = colour == "always"  ? ColourChoice::Always
                     : colour == "never" ? ColourChoice::Never
                                         : ColourChoice::Auto;
    // With neither window option the list stays as SessionOptions sets it up.
    if (app.count("--no-window") > 0) {
        session.windowClasses.clear();
    } else if (!windows.empty()) {
        // The classes given replace the default rather than add to it, and keep their order.
        session.windowClasses.clear();
        for (const std::string& windowClass : windows) {
            // Dereferenced without a test, because checkWindowClass has already refused every
            // value that does not decode.
            session.windowClasses.push_back(*decodeUtf8(windowClass));
        }
    }
    return parsed;
}

// Returns a copy of the text; parseOptions only records that help was asked for.
std::string checkUsageText() {
    return CHECK_USAGE;
}

std::string usageText() {
    return USAGE;
}

}  // namespace chatterwick::tool
