// The simulator's command line, read by the programs' frame.

#include "tools/simulator/simulator_options.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "tools/common/program_frame.h"
#include "tools/simulator/demo_session.h"

namespace chatterwick::tool {
namespace {

// Written by hand, not generated from the declarations below, so an option added, renamed or given
// another default there must be changed here too. --version and --help are listed although
// declareSimulatorOptions does not declare them. In the raw string backslashes such as those of
// \xHH are printed as they stand, and the text must not contain a closing parenthesis directly
// followed by a double quote, which would end it.
constexpr const char* USAGE = R"(Usage: chatterwick-host [OPTIONS] [SESSION]
       chatterwick-host check [OPTIONS] PLUGIN   (see check --help)

Plays the host of a PLUGIN/2.0 plug-in: loads the plug-in library, drives it
through its exports load, request and unload exactly as the host does, and
shows every answer and every status message the plug-in sends to the
messenger's windows, which this program opens itself.

SESSION is a session file, or - for standard input (a prompt when that is a
terminal; from a pipe each step runs as soon as it is complete). Without
SESSION the built-in demo runs.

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
  expect WHAT       after a step, what it should have given: status CODE or
                    PHRASE, header NAME: TEXT, header NAME contains TEXT,
                    value TEXT (or value contains TEXT), messenger TEXT (the
                    text the last status message shows; contains TEXT, or
                    off), no message; TEXT with the escapes below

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

Exit status: 0 when every step was played and every expectation met; 1 when
an expectation was not met (reported as FILE:LINE: expected ..., got ...),
the plug-in cannot be loaded, lacks an export or returns no response block,
or a messenger window cannot be opened; 2 for a command-line or session
error (reported as FILE:LINE: message).
)";

// The match is exact and minds case: "always" gives Always, while "Always" or an empty value is
// refused. The comparison is of text, since value is a std::string.
ColourChoice colourNamed(const std::string& value) {
    for (const auto& [name, choice] :
         {std::pair{"auto", ColourChoice::Auto}, std::pair{"always", ColourChoice::Always},
          std::pair{"never", ColourChoice::Never}}) {
        if (value == name) {
            return choice;
        }
    }
    throw UsageError("--color takes auto, always or never");
}

}  // namespace

// Nothing is stored by the call itself: the declarations keep references into options, which are
// written when the command line is parsed. The options must therefore outlive that parse.
void declareSimulatorOptions(CLI::App& app, SimulatorOptions& options) {
    SessionOptions& session = options.session;
    app.add_flag("--json", session.json);
    app.add_flag("--demo", options.printDemo);
    // The field says the opposite of the flag: it starts as true, and giving the flag turns it
    // off.
    app.add_flag_callback("--no-unload", [&session] { session.unloadAtEnd = false; });
    app.add_option_function<std::string>("--plugin", [&session](const std::string& value) {
        // Called for its check alone; the text is stored as it was typed. The check comes first so
        // that a refused value does not reach pluginPath.
        pathValue("--plugin", value);  // refused unless a path in UTF-8
        session.pluginPath = value;
    });
    // The windows given replace the default one.
    const auto window =
        app.add_option_function<std::vector<std::string>>(
               "--window",
               [&session](const std::vector<std::string>& names) {
                   // Called once with the values of all the --window options together: "--window A
                   // --window B" arrives as A, B. Clearing first drops the default class, and the
                   // order given is the order play() opens them in. Since extra arguments are not
                   // allowed, each --window takes a single value, so in "--window A talk.txt" the
                   // last word is left to be the session.
                   session.windowClasses.clear();
                   for (const std::string& name : names) {
                       session.windowClasses.push_back(windowClassValue("--window", name));
                   }
               })
            ->allow_extra_args(false);
    // Leaves play() no window to open. Together with --window it is refused, as one empties the
    // list that the other fills.
    app.add_flag_callback("--no-window", [&session] { session.windowClasses.clear(); })
        ->excludes(window);
    // A wrong word throws while the command line is being parsed, before a session is read or a
    // plug-in opened.
    app.add_option_function<std::string>(
        "--color", [&session](const std::string& value) { session.colour = colourNamed(value); });
    // Without the word the optional stays empty, which loadSession takes as the demo; "-" is kept
    // as text and is recognised there.
    app.add_option("SESSION", session.session);
}

// --demo comes before everything else: a session named beside it is not read, and no plug-in is
// opened.
int runSimulator(const SimulatorOptions& options, const ToolIo& io) {
    if (options.printDemo) {
        // The same text that loadSession parses when no session is named, so the output saved to a
        // file can be edited and played as a session.
        io.out << demoSession();
        return 0;
    }
    return runSession(options.session, io);
}

// A function rather than the constant itself, because the command table in runTool takes one for
// its usage text.
std::string simulatorUsageText() {
    return USAGE;
}

}  // namespace chatterwick::tool
