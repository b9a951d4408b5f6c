// The validator's parent and child: the parent picks the checks, starts one
// child per check and turns what each told (and how it ended) into a verdict
// line; the child runs its one check and tells each step before it is taken,
// on a channel of its own and with a token made afresh for the run, so that
// nothing the plug-in prints can pass for the child's word.

#include "tools/check/check_runner.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <variant>

#include "hostkit/plugin_library.h"
#include "tools/check/battery/battery.h"
#include "tools/check/child/channel.h"
#include "tools/check/child/process.h"
#include "tools/check/child/run_folder.h"
#include "tools/check/report/junit.h"
#include "tools/check/report/run_lines.h"
#include "tools/check/watch/harm_watch.h"
#include "tools/common/fixed_text.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

// The whole text in the file, made afresh; whether it was written.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// ---- the child -------------------------------------------------------------

constexpr std::string_view OPENING = "while the library was being opened (its initialisers ran)";

// The run's token, for the line a fault's handler writes.
FixedText<128> handlerToken;

// The step the child is in, told from the handler of an access fault.
void tellStepInHandler(std::string_view step) {
    static HandlerLine line;
    static FixedText<CHANNEL_LINE_LIMIT> where;
    where = {};
    where << "in " << step;
    stepLineInHandler(line, handlerToken.view(), where.view());
    tellParentInHandler(line.view());
}

CheckInput inputOf(const CheckOptions& options) {
    return {options.seed, options.ids, options.sessionFile,
            options.sessionName.empty() ? options.sessionFile : options.sessionName};
}

// The command line refused any other level name.
CheckLevel levelOf(const CheckOptions& options) {
    return levelNamed(options.level).value_or(CheckLevel::standard);
}

int runOneCheck(const Check& check, const CheckOptions& options) {
    endQuietlyOnCrash();
    if (!options.childChannel || !openChannel(*options.childChannel) || options.token.empty()) {
        return EXIT_USAGE;
    }
    const std::string& token = options.token;
    handlerToken << token;
    tellParent(stepLine(token, OPENING));
    PluginUnderCheck plugin(
        hostkit::pluginPathAsGiven(options.pluginPath),
        [&token](const std::string& step, const std::string& sent) {
            tellParent(stepLine(token, "in " + step, sent));
        },
        &tellStepInHandler);
    const CheckResult result = runCheckHere(check, plugin, inputOf(options), levelOf(options));
    if (!plugin.opened()) {
        tellParent(unopenableLine(token));
    }
    for (const Finding& fault : result.moreFaults) {
        tellParent(findingLine(token, fault, true));
    }
    for (const Finding& note : result.notes) {
        tellParent(findingLine(token, note, false));
    }
    tellParent(resultLine(token, result));
    if (plugin.endsWithTheProcess()) {
        tellParent(stepLine(token, "in " + plugin.processEndStep()));
        endChildAsAProcessEnds(plugin.library().nativeHandle());
    }
    endChild();
}

// ---- the parent ------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A whole check may take the time of its calls and more: a minute, and a
// quarter of a second for every call it made (1000 requests of 20 ms each
// and 40 loads of a second pass; a plug-in that is slow in every call by
// more is hung however patient a host is).
constexpr auto CHECK_BASE = std::chrono::seconds(60);
constexpr auto SHARE_PER_CALL = std::chrono::milliseconds(250);

// What the child told before the deadline.
struct Told {
    std::string where{OPENING};
    std::string sent;  // the request in full, while the step is a request
    // The check's calls so far as session lines, to replay it (--record).
    std::vector<std::string> replay;
    std::size_t replayBytes = 0;
    std::optional<CheckResult> result;
    std::vector<Finding> moreFaults;  // told before the result
    std::vector<Finding> notes;
    int results = 0;
    bool unopenable = false;
    Clock::time_point started = Clock::now();
    Clock::time_point stepStarted = started;  // of the call it is in
    int calls = 0;
};

// A check's calls are recorded up to this many bytes of session text; the
// rest is left out (a replay of so long a check is none to read).
constexpr std::size_t MAX_REPLAY_BYTES = 16 * 1024 * 1024;

// The call the child is about to make, as session lines: load and unload,
// and each request whose text came with it (a request too long to show is
// left out, and so is a fault handler's second telling of the request).
void record(Told& told, const std::string& where, const std::string& sent) {
    std::vector<std::string> lines;
    if (where.starts_with("in load ")) {
        lines.emplace_back("load");
    } else if (where.starts_with("in unload ")) {
        lines.emplace_back("unload");
    } else if (where.starts_with("in request ") && !sent.empty()) {
        for (std::size_t at = 0; at < sent.size();) {
            const std::size_t end = std::min(sent.find('\n', at), sent.size());
            lines.push_back(sent.substr(at, end - at));
            at = end + 1;
        }
    }
    for (std::string& line : lines) {
        if (told.replayBytes + line.size() > MAX_REPLAY_BYTES) {
            return;
        }
        told.replayBytes += line.size() + 1;
        told.replay.push_back(std::move(line));
    }
}

// Takes one line of the channel.
void hear(Told& told, std::string_view line, const std::string& token) {
    const std::optional<ChildLine> heard = readChannelLine(line, token);
    if (!heard) {
        return;
    }
    if (const auto* step = std::get_if<StepTold>(&*heard)) {
        if (step->where) {
            told.where = *step->where;
            // A fault's handler tells the request again without it.
            if (!step->sent.empty() || !told.where.starts_with("in request")) {
                told.sent = step->sent;
            }
            record(told, told.where, step->sent);
        }
        told.stepStarted = Clock::now();
        ++told.calls;
    } else if (std::holds_alternative<UnopenableTold>(*heard)) {
        told.unopenable = true;
    } else if (const auto* result = std::get_if<ResultTold>(&*heard)) {
        ++told.results;
        if (result->result) {
            told.result = result->result;
            told.result->moreFaults = told.moreFaults;
            told.result->notes = told.notes;
        }
    } else if (const auto* finding = std::get_if<FindingTold>(&*heard)) {
        auto& found = finding->fault ? told.moreFaults : told.notes;
        if (finding->finding && found.size() < MOST_FINDINGS) {
            found.push_back(*finding->finding);
        }
    }
}

// The plug-in's own output, when it ended the child or hung it: its last line or so.
std::string ownOutput(const ChildOutcome& child) {
    constexpr std::size_t SHOWN = 200;
    std::string_view output = child.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.remove_suffix(1);
    }
    if (output.empty()) {
        return {};
    }
    const bool cut = child.outputCut || output.size() > SHOWN;
    output = output.substr(output.size() - std::min(output.size(), SHOWN));
    return "; its own output ends \"" + std::string(cut ? "..." : "") + std::string(output) + "\"";
}

CheckResult resultOfChild(const Check& check, const ChildOutcome& child, const Told& told,
                          const CheckOptions& options) {
    const std::string seed =
        check.drawsFromSeed ? "seed " + std::to_string(options.seed) + ": " : std::string();
    const auto failed = [&told](Kind kind, std::string why) {
        return CheckResult{Verdict::fail, Finding{kind, std::move(why), told.where, told.sent}};
    };
    if (child.timedOut) {
        // Whichever limit came first ended it.
        const bool callHung = told.stepStarted + std::chrono::milliseconds(options.timeoutMs) <=
                              told.started + CHECK_BASE + SHARE_PER_CALL * told.calls;
        if (!callHung) {
            return failed(Kind::slow, seed + "the check took longer than its limit in all (" +
                                          std::to_string(told.calls) + " calls, each within " +
                                          std::to_string(options.timeoutMs) + " ms), last " +
                                          told.where + ownOutput(child));
        }
        return failed(Kind::hang, seed + "no answer within " + std::to_string(options.timeoutMs) +
                                      " ms " + told.where + ownOutput(child));
    }
    if (!child.ending.empty()) {
        // A crash while the plug-in's threads may still run after unload,
        // or after the library's release, is a harm of its own.
        return failed(kindOfCrashIn(told.where).value_or(Kind::crash),
                      seed + "crashed (" + child.ending + ") " +
                          (told.result ? "after its verdict, " : "") + told.where +
                          ownOutput(child));
    }
    if (told.results > 1) {
        return failed(Kind::forgedVerdict,
                      "more than one verdict on the check's channel (something else "
                      "writes there with the check's token)");
    }
    if (!told.result) {
        return failed(Kind::noVerdict, seed + "ended (exit status 0) without a verdict " +
                                           told.where + ownOutput(child));
    }
    return *told.result;
}

struct ChildVerdict {
    CheckResult result;
    bool unopenable = false;
    std::string notIsolatedBecause;
    std::vector<std::string> replay;  // its calls as session lines
};

// The time left: the call's patience, and the whole check's.
long long timeLeft(const Told& told, const CheckOptions& options) {
    const auto now = Clock::now();
    const auto call = told.stepStarted + std::chrono::milliseconds(options.timeoutMs) - now;
    const auto whole = told.started + CHECK_BASE + SHARE_PER_CALL * told.calls - now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::min(call, whole)).count();
}

ChildVerdict runInChild(const Check& check, const CheckOptions& options, const RunFolder& folder) {
    const std::string token = freshToken();
    Told told;
    std::vector<std::string> arguments = {"check",
                                          "--run-one",
                                          std::string(check.name),
                                          "--seed",
                                          std::to_string(options.seed),
                                          "--level",
                                          options.level,
                                          "--token",
                                          token};
    std::ranges::copy(options.forChild(), std::back_inserter(arguments));
    arguments.push_back(hostkit::pathText(folder.library()));
    const ChildOutcome child = runThisProgram(
        arguments, [&told, &options] { return timeLeft(told, options); },
        [&told, &token](std::string_view line) { hear(told, line, token); }, folder.workFolder());
    CheckResult result = resultOfChild(check, child, told, options);
    if (!child.notIsolatedBecause.empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") +
                         std::string("not isolated from the validator: ") +
                         child.notIsolatedBecause;
    }
    // A library whose initialisers end the process cannot be opened either.
    const bool endedOpening = !told.result && told.where == OPENING;
    return {result, (told.unopenable || endedOpening) && result.verdict == Verdict::fail,
            child.notIsolatedBecause, std::move(told.replay)};
}

bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<const Check*> chosenChecks(const CheckOptions& options, CheckLevel level) {
    std::vector<const Check*> chosen;
    for (const Check& check : battery()) {
        const bool wanted = options.include.empty()
                                ? check.level <= level && appliesTo(check, inputOf(options))
                                : listed(options.include, check.name);
        if (wanted && !listed(options.exclude, check.name)) {
            chosen.push_back(&check);
        }
    }
    return chosen;
}

// Before the results, when it holds for every child.
void tellNotIsolated(const std::string& why, bool json, const ToolIo& io) {
    reportNote("not isolated from the validator: " + why, json, io.out);
}

// Each check in a child of its own, its result reported as it comes under
// --verbose and --json. After a check found that the library cannot be
// opened, the others are not run: each would only fail the same way.
// Where the sessions of the failing checks go: --record's folder, or with
// --keep the kept run folder's; nowhere without either.
std::filesystem::path recordFolder(const CheckOptions& options, const RunFolder& folder) {
    if (!options.recordFolder.empty()) {
        return hostkit::pathFromText(options.recordFolder);
    }
    return options.keep ? folder.root() / "sessions" : std::filesystem::path();
}

// The failing check's calls as a session file that the simulator replays up
// to the failure, named in its result.
void recordFailure(const Check& check, const ChildVerdict& child, const CheckOptions& options,
                   const RunFolder& folder, CheckResult& result, const ToolIo& io) {
    const std::filesystem::path into = recordFolder(options, folder);
    if (into.empty()) {
        return;
    }
    std::string text = "# chatterwick-host check " + std::string(check.name) +
                       ": its calls up to its failure, to replay with chatterwick-host\n# " +
                       visibleBytes(result.detail) + '\n';
    for (const std::string& line : child.replay) {
        text += line + '\n';
    }
    const std::filesystem::path file = into / (std::string(check.name) + ".session");
    std::error_code error;
    std::filesystem::create_directories(into, error);
    if (!writeFile(file, text)) {
        io.err << "chatterwick-host check: cannot write " << hostkit::pathText(file) << '\n';
        return;
    }
    result.detail += " (replayed by " + hostkit::pathText(file) + ")";
}

std::vector<CheckedResult> runChosenChecks(const std::vector<const Check*>& checks,
                                           const CheckOptions& options,
                                           const CheckOptions& forChildren, const RunFolder& folder,
                                           const ToolIo& io) {
    std::vector<CheckedResult> results;
    std::string unopenedIn;
    bool toldNotIsolated = false;
    for (const Check* check : checks) {
        CheckResult result;
        if (unopenedIn.empty()) {
            const ChildVerdict child = runInChild(*check, forChildren, folder);
            result = child.result;
            if (result.verdict == Verdict::fail) {
                recordFailure(*check, child, options, folder, result, io);
            }
            unopenedIn = child.unopenable ? std::string(check->name) : std::string();
            // Each result says so; without a line per check, told once.
            if (!child.notIsolatedBecause.empty() && !options.json && !options.verbose &&
                !toldNotIsolated) {
                tellNotIsolated(child.notIsolatedBecause, false, io);
                toldNotIsolated = true;
            }
        } else {
            result = {Verdict::skip,
                      "not run: the plug-in cannot be opened (see " + unopenedIn + ")"};
        }
        if (options.json || options.verbose) {
            reportCheck(check->name, result, options.json, io.out);
        }
        results.push_back({check->name, result});
    }
    return results;
}

std::string unknownName(const CheckOptions& options) {
    for (const auto* names : {&options.include, &options.exclude}) {
        for (const std::string& name : *names) {
            if (checkNamed(name) == nullptr) {
                return "no check is named " + name + " (see check --list)";
            }
        }
    }
    return {};
}

}  // namespace

int runChecks(const CheckOptions& options, const ToolIo& io) {
    if (options.list) {
        listBattery(io.out);
        return 0;
    }
    if (options.childCheck) {
        const Check* const check = checkNamed(*options.childCheck);
        return check != nullptr ? runOneCheck(*check, options) : EXIT_USAGE;
    }
    if (const std::string error = unknownName(options); !error.empty()) {
        io.err << "chatterwick-host check: " << error << '\n';
        return EXIT_USAGE;
    }
    const CheckLevel level = levelOf(options);
    const RunFolder folder(
        hostkit::pluginPathAsGiven(options.pluginPath),
        options.folder.empty() ? std::filesystem::path() : hostkit::pathFromText(options.folder),
        options.keep);
    if (!folder.error().empty()) {
        io.err << "chatterwick-host check: " << folder.error() << '\n';
        return EXIT_FAILED;
    }
    if (!folder.note().empty() && !options.json) {
        io.err << "note: " << folder.note() << '\n';
    }
    // The children work in the run's folder: a session file named relative
    // to this one is named whole for them.
    CheckOptions forChildren = options;
    if (!options.sessionFile.empty()) {
        forChildren.sessionFile = hostkit::pathText(
            std::filesystem::absolute(hostkit::pathFromText(options.sessionFile)));
        forChildren.sessionName = options.sessionFile;
    }
    if (const std::string why = notIsolatedOnThisSystem(); !why.empty()) {
        tellNotIsolated(why, options.json, io);
    }
    const std::vector<CheckedResult> results =
        runChosenChecks(chosenChecks(options, level), options, forChildren, folder, io);
    if (!options.junitFile.empty()) {
        const std::string xml =
            junitXml(results, hostkit::pathText(hostkit::pathFromText(options.pluginPath).stem()));
        if (options.junitFile == "-") {
            io.out << xml;
            return countOf(results, Verdict::fail) > 0 ? EXIT_FAILED : 0;
        }
        if (!writeFile(hostkit::pathFromText(options.junitFile), xml)) {
            io.err << "chatterwick-host check: cannot write " << options.junitFile << '\n';
        }
    }
    reportVerdict(results, options.json, io.out);
    reportSummary(results, options.json, io.out);
    if (options.keep) {
        io.err << "the run's folder is kept: " << hostkit::pathText(folder.root()) << '\n';
    }
    return countOf(results, Verdict::fail) > 0 ? EXIT_FAILED : 0;
}

}  // namespace chatterwick::tool
