/*
 * Plays one session against a plug-in library and turns the outcome into an exit status. The
 * session is obtained before the plug-in is looked for, so one that cannot be read or parsed ends
 * the run with nothing loaded. After that the library is opened, then the windows asked for, and
 * the steps go through a single SessionRunner. Three loops feed it, from a parsed list, a pipe or
 * a prompt; they share playStep, which marks the caller's status as failed and tells whether to go
 * on. The runner's finish() comes after the loop, whichever one ran.
 */
#include "tools/simulator/simulator.h"

#include <optional>

#include "hostkit/debug_output.h"
#include "hostkit/plugin_library.h"
#include "tools/simulator/crash_guard.h"
#include "tools/simulator/demo_session.h"
#include "tools/simulator/session_runner.h"

namespace chatterwick::tool {
namespace {

using hostkit::defaultPluginCandidates;
using hostkit::pathText;
using hostkit::PluginLibrary;

constexpr const char* PROGRAM = "chatterwick-host";

// A path from the options wins and is not tested for existence here; play() reports it when the
// library fails to open. Otherwise the first candidate that is a regular file is taken, so the
// order of the candidates decides.
std::optional<std::filesystem::path> findPlugin(const SessionOptions& options, const ToolIo& io) {
    if (options.pluginPath) {
        return hostkit::pluginPathAsGiven(*options.pluginPath);
    }
    for (const auto& candidate : defaultPluginCandidates(io.executableDirectory)) {
        // With an error code is_regular_file does not throw: a candidate that cannot be examined
        // counts as absent, and the next one is tried.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.lexically_normal();
        }
    }
    return std::nullopt;
}

// Walks the same candidates as findPlugin, in the same order, so the message lists exactly the
// places that were tried.
std::string noPluginMessage(const ToolIo& io) {
    std::string message = "no plug-in library beside the program; looked for";
    for (const auto& candidate : defaultPluginCandidates(io.executableDirectory)) {
        message += "\n  " + pathText(candidate.lexically_normal());
    }
    return message + "\ngive one with --plugin PATH";
}

constexpr const char* INTERACTIVE_HELP =
    R"(Commands (one a line; a request's lines follow it, up to "end"):
  load [DIRECTORY]   request [METHOD]   raw   unload   detach
  open CLASS         close CLASS        # comment
  help               quit (or end the input: Ctrl-D on Linux, Ctrl-Z Enter on Windows)
)";

const char* nameOfStep(StepKind kind) {
    switch (kind) {
        case StepKind::Open:
            return "open";
        case StepKind::Close:
            return "close";
        case StepKind::Load:
            return "load";
        case StepKind::Request:
            return "request";
        case StepKind::Unload:
            return "unload";
        case StepKind::Detach:
            return "detach";
        // Leaves the switch for the return below, which also answers for a value that no case
        // names.
        case StepKind::Expect:
            break;
    }
    return "expect";
}

// Plays one step, with the report so far out and the step named for the
// crash guard; its failure or unmet expectation is told as WHERE: words.
// False when the session should stop.
bool playStep(SessionRunner& runner, const Step& step, const std::string& where, const ToolIo& io,
              int& status) {
    // Output still buffered would be lost if the step brought the process down.
    io.out.flush();
    playingStep(where + ": " + nameOfStep(step.kind));
    const SessionRunner::Played played = runner.run(step);
    // Both texts can be told for one step, the unmet expectation first. The status is only ever
    // set to failed here, so a later step that goes well does not hide an earlier failure.
    for (const std::string* words : {&played.unmet, &played.error}) {
        if (!words->empty()) {
            // When both streams go to one terminal, this puts the step's report above the message
            // about it.
            io.out.flush();
            io.err << where << ": " << *words << '\n';
            status = EXIT_FAILED;
        }
    }
    // An unmet expectation alone gives true: the session goes on, with its status already failed.
    return played.error.empty();
}

std::string placeOf(const std::string& source, int line) {
    return source + ':' + std::to_string(line);
}

// Plays the steps of a whole session; stops at the first that fails.
int playSteps(const std::vector<Step>& steps, const std::string& source, SessionRunner& runner,
              const ToolIo& io) {
    int status = 0;
    for (const Step& step : steps) {
        if (!playStep(runner, step, placeOf(source, step.line), io, status)) {
            break;
        }
    }
    return status;
}

// Steps from a pipe, each played as soon as it is complete; the first
// mistake ends the session, as in a file.
int playAsTheyCome(SessionRunner& runner, const std::string& source, const ToolIo& io) {
    SessionParser parser;
    int status = 0;
    int number = 0;
    for (std::string line; std::getline(io.in, line);) {
        // getline takes off only the LF, so a line that ended in CR LF still carries its CR, which
        // would otherwise count as text.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (++number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        // A line may give neither an error nor a step, as when a request is still being collected;
        // the loop then just reads on.
        const SessionParser::Outcome outcome = parser.feed(line, number);
        if (outcome.error) {
            io.err << placeOf(source, outcome.error->line) << ": " << outcome.error->message
                   << '\n';
            // This replaces a failed status from earlier steps. Those steps have been played
            // already, whereas a mistake in a session file is found before its first step runs.
            return EXIT_USAGE;
        }
        if (outcome.step &&
            !playStep(runner, *outcome.step, placeOf(source, outcome.step->line), io, status)) {
            return status;
        }
    }
    if (const auto error = parser.finish()) {
        io.err << placeOf(source, error->line) << ": " << error->message << '\n';
        return EXIT_USAGE;
    }
    return status;
}

// A person types the steps; each runs as soon as it is complete, and a
// mistake is reported without ending the session.
int playInteractively(SessionRunner& runner, const ToolIo& io) {
    SessionParser parser;
    int status = 0;
    int number = 0;
    std::string line;
    for (;;) {
        // The prompt goes to the error stream, which leaves the output stream to the report even
        // when it is redirected. It is flushed because the loop then waits for input.
        io.err << (parser.insideBlock() ? "...> " : "chatterwick-host> ") << std::flush;
        if (!std::getline(io.in, line)) {
            break;
        }
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        ++number;
        // Inside a request both words are ordinary text and go to the parser. The match is exact,
        // so "quit" with a space after it does not end the session.
        if (!parser.insideBlock() && (line == "quit" || line == "help")) {
            if (line == "quit") {
                break;
            }
            io.err << INTERACTIVE_HELP;
            continue;
        }
        const SessionParser::Outcome outcome = parser.feed(line, number);
        // A mistyped line leaves the status alone. A failed step does change it, but playStep's
        // answer is not used, so the prompt comes back either way.
        if (outcome.error) {
            io.err << "line " << outcome.error->line << ": " << outcome.error->message
                   << (outcome.lineRefused ? " (type the line again)" : "") << '\n';
        } else if (outcome.step) {
            playStep(runner, *outcome.step, "line " + std::to_string(outcome.step->line), io,
                     status);
        }
    }
    io.err << '\n';
    if (const auto error = parser.finish()) {
        io.err << "line " << error->line << ": " << error->message << '\n';
    }
    return status;
}

// Whole has its steps parsed before the plug-in is opened; the other two parse while playing, so
// SessionSource::steps stays empty for them.
enum class Reading { Whole, AsTheyCome, AtAPrompt };

struct SessionSource {
    std::string name;  // for messages
    std::vector<Step> steps;
    Reading reading = Reading::Whole;
};

// The session to play, or an exit status when it cannot be had.
std::optional<SessionSource> loadSession(const SessionOptions& options, const ToolIo& io,
                                         int& status) {
    SessionSource source;
    std::string text;
    if (!options.session) {
        source.name = "demo";
        text = demoSession();
    } else if (*options.session == "-") {
        source.name = "<stdin>";
        source.reading = io.inIsTerminal ? Reading::AtAPrompt : Reading::AsTheyCome;
        return source;
    } else {
        source.name = *options.session;
        SessionFileText content = readSessionFile(*options.session);
        if (!content.text) {
            io.err << PROGRAM << ": cannot read the session " << *options.session << ": "
                   << content.error << '\n';
            status = EXIT_USAGE;
            return std::nullopt;
        }
        text = std::move(*content.text);
    }
    // The whole text is parsed first, so a mistake on its last line means that not one step is
    // played.
    ParsedSession parsed = parseSession(text);
    if (parsed.error) {
        io.err << source.name << ':' << parsed.error->line << ": " << parsed.error->message << '\n';
        status = EXIT_USAGE;
        return std::nullopt;
    }
    source.steps = std::move(parsed.steps);
    return source;
}

int play(const SessionOptions& options, const SessionSource& source, const ToolIo& io) {
    const auto pluginPath = findPlugin(options, io);
    if (!pluginPath) {
        io.err << PROGRAM << ": " << noPluginMessage(io) << '\n';
        return EXIT_FAILED;
    }
    // Declared before the library and so destroyed after it: the guard is in place while the
    // library is opened, used and released.
    const CrashGuard guard;
    playingStep(pathText(*pluginPath) + ": opening the library");
    PluginLibrary library(*pluginPath);
    if (const std::string error = library.open(); !error.empty()) {
        io.err << PROGRAM << ": " << error << '\n';
        return EXIT_FAILED;
    }
    // Always colours even a redirected report, Auto asks whether the output is a terminal, and
    // Never matches neither test.
    const bool colour = options.colour == ColourChoice::Always ||
                        (options.colour == ColourChoice::Auto && io.outIsTerminal);
    const auto report = options.json ? makeJsonReport(io.out) : makeReadableReport(io.out, colour);
    hostkit::catchDebugOutput(library);
    report->pluginOpened(pathText(library.path()));

    // The runner keeps references to the library, the windows and the report, so all three must be
    // declared before it to outlive it.
    hostkit::RecordingWindows windows;
    SessionRunner runner(library, windows, *report, options.unloadAtEnd);
    // These windows go through the runner as open steps, so they are reported like those of the
    // session. When one fails, finish() still runs, to end what was begun.
    for (const std::u16string& windowClass : options.windowClasses) {
        if (const std::string error = runner.run(windowStepOf(StepKind::Open, windowClass)).error;
            !error.empty()) {
            io.err << PROGRAM << ": " << error << '\n';
            runner.finish();
            return EXIT_FAILED;
        }
    }
    const int status = source.reading == Reading::AtAPrompt ? playInteractively(runner, io)
                       : source.reading == Reading::AsTheyCome
                           ? playAsTheyCome(runner, source.name, io)
                           : playSteps(source.steps, source.name, runner, io);
    // finish() runs outside playStep, so the flush and the naming of the step are done by hand
    // here.
    io.out.flush();
    playingStep("at the end of the session: unload");
    runner.finish();
    return status;
}

}  // namespace

// loadSession sets the status only when it returns nothing; with a session in hand, the result is
// play()'s.
int runSession(const SessionOptions& options, const ToolIo& io) {
    int status = 0;
    const auto source = loadSession(options, io, status);
    return source ? play(options, *source, io) : status;
}

}  // namespace chatterwick::tool
