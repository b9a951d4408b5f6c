// The validator's parent and child: the parent picks the checks, starts one
// child per check and turns what each told (and how it ended) into a verdict
// line; the child runs its one check and tells each step before it is taken,
// on a channel of its own and with a token made afresh for the run, so that
// nothing the plug-in prints can pass for the child's word.

#include "tools/check/check_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "hostkit/plugin_library.h"
#include "tools/check/battery/battery.h"
#include "tools/check/child/channel.h"
#include "tools/check/child/process.h"
#include "tools/check/child/run_folder.h"
#include "tools/check/own_ids.h"
#include "tools/check/report/junit.h"
#include "tools/check/report/phrases.h"
#include "tools/check/report/run_lines.h"
#include "tools/check/report/verdict.h"
#include "tools/check/watch/harm_watch.h"
#include "tools/check/watch/library_ids.h"
#include "tools/check/written_files.h"
#include "tools/common/fixed_text.h"
#include "tools/common/json_text.h"
#include "tools/common/terminal.h"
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
    if (!child.notStarted.empty()) {
        return CheckResult{Verdict::skip,
                           "not run: the validator could not start its child "
                           "process (" +
                               child.notStarted + ")"};
    }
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
        return failed(
            kindOfCrashIn(told.where).value_or(Kind::noVerdict),
            seed + "ended (exit status 0) without a verdict " + told.where + ownOutput(child));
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

// The check's child, started again after a short wait when the system
// could not start it (under load Wine refuses a process now and then).
ChildOutcome runStartedChild(const std::vector<std::string>& arguments, Told& told,
                             const std::string& token, const CheckOptions& options,
                             const RunFolder& folder) {
    constexpr int ATTEMPTS = 4;
    ChildOutcome child;
    for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
        told = Told();
        child = runThisProgram(
            arguments, [&told, &options] { return timeLeft(told, options); },
            [&told, &token](std::string_view line) { hear(told, line, token); },
            {folder.workFolder(), folder.temporaryFolder()});
        if (child.notStarted.empty() || attempt == ATTEMPTS) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
    }
    return child;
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
    const ChildOutcome child = runStartedChild(arguments, told, token, options, folder);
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
        const bool wanted =
            options.include.empty() ? check.level <= level : listed(options.include, check.name);
        if (wanted && !listed(options.exclude, check.name)) {
            chosen.push_back(&check);
        }
    }
    return chosen;
}

// What the user is told of the checks' reach: the plug-in's code ran with
// the user's rights, and, where the system does not wall it off from this
// program, so much.
std::string reachLine(const std::string& notIsolatedBecause, Language language) {
    std::string line = phrase(Phrase::runsWithYourRights, language);
    if (!notIsolatedBecause.empty()) {
        line += phrase(Phrase::notWalledOff, language, {notIsolatedBecause});
    }
    return line;
}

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

// Why a check that needs what was not given is not run.
std::string_view whyNotRun(const Check& check) {
    return check.needs == Needs::ids ? NO_OWN_IDS : "no session was given with --session";
}

struct ChecksRun {
    std::vector<CheckedResult> results;
    std::string notIsolatedBecause;          // of the first child that was not isolated
    std::vector<std::string> leftTemporary;  // what it left in its temporary folders
};

// On a terminal, which check runs, written over in place; nothing elsewhere.
// Checks that run side by side tell it from their threads.
class Progress {
  public:
    Progress(const ToolIo& io, std::size_t total) : io_(io), total_(total) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void started(std::string_view check) {
        const std::scoped_lock lock(mutex_);
        ++started_;
        if (!io_.outIsTerminal) {
            return;
        }
        clear();
        line_ = "checking " + std::to_string(started_) + " of " + std::to_string(total_) + ": " +
                std::string(check);
        io_.out << line_ << std::flush;
    }

  private:
    void clear() {
        if (!line_.empty()) {
            io_.out << '\r' << std::string(line_.size(), ' ') << '\r' << std::flush;
            line_.clear();
        }
    }

    const ToolIo& io_;
    std::size_t total_;
    std::size_t started_ = 0;
    std::string line_;
    std::mutex mutex_;
};

// A call that hung in a way that every later check would meet in the same
// state and wait out again: in load or unload, or in the first request
// after load.
struct Hung {
    std::string check;
    std::string where;
};

std::optional<Hung> hungIn(const CheckedResult& checked) {
    const CheckResult& result = checked.result;
    if (result.verdict != Verdict::fail || result.kind != Kind::hang) {
        return std::nullopt;
    }
    const std::string& where = result.request;
    if (!where.starts_with("in load ") && !where.starts_with("in unload ") &&
        where.find("(request 1;") == std::string::npos) {
        return std::nullopt;
    }
    return Hung{std::string(checked.check), where};
}

// What the checks before showed of the library, which decides a later
// check without running it.
struct Seen {
    std::string unopenedIn;  // the check that found it cannot be opened
    std::optional<Hung> hung;
};

std::optional<CheckResult> notRunBecause(const Check& check, const Seen& seen,
                                         const CheckOptions& options) {
    if (!seen.unopenedIn.empty()) {
        return CheckResult{Verdict::skip,
                           "not run: the plug-in cannot be opened (see " + seen.unopenedIn + ")"};
    }
    if (seen.hung) {
        return CheckResult{Verdict::skip, "not run: it would hang " + seen.hung->where +
                                              " again (see " + seen.hung->check + ")"};
    }
    if (!appliesTo(check, inputOf(options))) {
        return CheckResult{Verdict::skip, std::string(whyNotRun(check))};
    }
    return std::nullopt;
}

// The first check and those of basic run one after another in the run's
// folder, until the library is known to open, load and answer its first
// request: what they find decides the others. Those start at the same
// time, side by side, each in a copy of the run's folder as it was before
// any check ran, so that a check meets the same folder whatever ran beside
// it or before it and the longest do not wait for the first ones; where
// the first checks find a reason not to run one (the library cannot be
// opened, or hangs in a call every check makes), that reason is its result
// and what its child found is dropped. As many run side by side as the
// machine has processors.
ChecksRun runChosenChecks(const std::vector<const Check*>& checks, const CheckOptions& options,
                          const RunFolder& folder, const ToolIo& io) {
    ChecksRun run;
    run.results.resize(checks.size());
    std::vector<ChildVerdict> children(checks.size());
    std::vector<std::vector<std::string>> left(checks.size());
    std::vector<std::string> notCopied(checks.size());
    std::vector<char> ran(checks.size(), 0);
    Progress progress(io, checks.size());
    const auto runOne = [&](std::size_t i, const RunFolder& in) {
        ran[i] = 1;
        children[i] = runInChild(*checks[i], options, in);
        addLeftIn(in.temporaryFolder(), left[i]);
    };
    std::size_t first = 0;
    while (first < checks.size() && (first == 0 || checks[first]->level == CheckLevel::basic)) {
        ++first;
    }
    // The folder as given, for the checks after the first ones.
    std::optional<RunFolder> given;
    if (first < checks.size()) {
        given.emplace(RunFolder::CopyOf{folder});
    }
    std::atomic<std::size_t> next = first;
    // What the first checks found so far: a later check they rule out is not
    // started (its result is their reason, below).
    Seen seen;
    std::mutex seenLock;
    const auto seenSoFar = [&] {
        const std::scoped_lock hold(seenLock);
        return seen;
    };
    const auto work = [&] {
        for (std::size_t i; (i = next++) < checks.size();) {
            progress.started(checks[i]->name);
            if (notRunBecause(*checks[i], seenSoFar(), options)) {
                continue;  // told below
            }
            const RunFolder copy(RunFolder::CopyOf{*given});
            notCopied[i] = !given->error().empty() ? given->error() : copy.error();
            if (notCopied[i].empty()) {
                runOne(i, copy);
            }
        }
    };
    // One system server serves every child (under Wine, one wineserver): past
    // a few children at once they wait on it and on each other, and the time
    // of a call they are in runs meanwhile.
    constexpr unsigned MOST_CHILDREN_BESIDE = 6;
    const std::size_t workers = std::min<std::size_t>(
        checks.size() - first,
        std::clamp(std::thread::hardware_concurrency(), 1u, MOST_CHILDREN_BESIDE));
    {
        std::vector<std::jthread> threads;
        for (std::size_t n = 0; n < workers; ++n) {
            threads.emplace_back(work);
        }
        for (std::size_t i = 0; i < first; ++i) {
            progress.started(checks[i]->name);
            if (auto skipped = notRunBecause(*checks[i], seen, options)) {
                run.results[i] = {checks[i]->name, std::move(*skipped)};
                continue;
            }
            runOne(i, folder);
            run.results[i] = {checks[i]->name, children[i].result};
            const std::scoped_lock hold(seenLock);
            if (children[i].unopenable && seen.unopenedIn.empty()) {
                seen.unopenedIn = checks[i]->name;
            }
            if (!seen.hung) {
                seen.hung = hungIn(run.results[i]);
            }
        }
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (i >= first) {
            run.results[i].check = checks[i]->name;
            if (auto skipped = notRunBecause(*checks[i], seen, options)) {
                run.results[i].result = std::move(*skipped);
                continue;
            }
            if (!notCopied[i].empty()) {
                run.results[i].result = {Verdict::skip, "not run: " + notCopied[i]};
                continue;
            }
            run.results[i].result = children[i].result;
        } else if (!ran[i]) {
            continue;
        }
        if (run.results[i].result.verdict == Verdict::fail) {
            recordFailure(*checks[i], children[i], options, folder, run.results[i].result, io);
        }
        if (run.notIsolatedBecause.empty()) {
            run.notIsolatedBecause = children[i].notIsolatedBecause;
        }
        addLeft(left[i], run.leftTemporary);
    }
    return run;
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

// Why the file cannot be checked at all, as the user named it: missing,
// unreadable, no library, or one for another build of this program.
std::string notALibraryBecause(const std::filesystem::path& path) {
    if (std::string why = hostkit::unloadableBecause(path); !why.empty()) {
        return why;
    }
    std::ifstream file(path, std::ios::binary);
    return file.get() == std::ifstream::traits_type::eof() ? "it cannot be read" : "";
}

// A library the host cannot load: the verdict, without running a check.
void tellHostCannotLoad(const CheckOptions& options, Language language, const ToolIo& io) {
    if (options.json) {
        io.out << jsonLine({{"verdict",
                             {{"safe", false},
                              {"faults",
                               {{{"kind", nameOf(Kind::cannotOpen)},
                                 {"words", phrase(Phrase::hostCannotLoad, language)},
                                 {"checks", Json::array()},
                                 {"first", options.pluginPath},
                                 {"request", ""}}}},
                              {"notes", Json::array()}}}})
               << '\n';
        return;
    }
    io.out << phrase(Phrase::hostCannotLoad, language) << '\n'
           << visibleBytes(phrase(Phrase::theLibrary, language, {options.pluginPath})) << '\n';
    if (options.verbose) {
        io.out << "  for its author: build the plug-in for i686 (32-bit Windows)\n";
    }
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
    const Language language = languageNamed(options.language, userReadsJapanese());
    if (const std::string error = unknownName(options); !error.empty()) {
        io.err << "chatterwick-host check: " << usageWords(error, language) << '\n';
        return EXIT_USAGE;
    }
    const std::filesystem::path given = hostkit::pluginPathAsGiven(options.pluginPath);
    if (hostkit::hostCannotLoad(given)) {
        tellHostCannotLoad(options, language, io);
        return EXIT_FAILED;
    }
    if (const std::string why = notALibraryBecause(given); !why.empty()) {
        io.err << "chatterwick-host check: "
               << usageWords("cannot check " + options.pluginPath + ": " + why, language) << '\n';
        return EXIT_USAGE;
    }
    const CheckLevel level = levelOf(options);
    const std::vector<WatchedFolder> watched = foldersToWatch(given);
    std::error_code noTemporary;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporary);
    const FileSnapshot before(watched, {temporary});
    const RunFolder folder(
        given,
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
    // to this one is named whole for them. They send the IDs given and
    // those found in the library.
    CheckOptions forChildren = options;
    if (!options.sessionFile.empty()) {
        forChildren.sessionFile = hostkit::pathText(
            std::filesystem::absolute(hostkit::pathFromText(options.sessionFile)));
        forChildren.sessionName = options.sessionFile;
    }
    const OwnIds ownIds{options.ids, requestIdsInFile(options.pluginPath)};
    forChildren.ids = idsToSend(ownIds);
    const std::vector<const Check*> checks = chosenChecks(options, level);
    const ChecksRun run = runChosenChecks(checks, forChildren, folder, io);
    const std::vector<CheckedResult>& results = run.results;
    const bool ownRequests =
        std::ranges::any_of(checks, [](const Check* check) { return check->needs == Needs::ids; });
    const std::vector<FileSnapshot::Written> written =
        FileSnapshot(watched, {temporary, folder.root()}).writtenSince(before);
    const std::string onThisSystem = notIsolatedOnThisSystem();
    const std::string notIsolated = onThisSystem.empty() ? run.notIsolatedBecause : onThisSystem;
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
    // The verdict first; then, under --verbose and --json, a line for each check.
    if (options.json) {
        io.out << jsonLine(verdictJson(results, language)) << '\n';
        if (ownRequests) {
            io.out << jsonLine(ownIdsJson(ownIds)) << '\n';
        }
        if (!written.empty()) {
            Json files = Json::array();
            for (const FileSnapshot::Written& file : written) {
                files.push_back(hostkit::pathText(file.path));
            }
            io.out << jsonLine({{"written", {{"files", files}, {"fails", writtenFails(written)}}}})
                   << '\n';
        }
        if (!run.leftTemporary.empty()) {
            io.out << jsonLine({{"temporary", {{"files", run.leftTemporary}}}}) << '\n';
        }
    } else {
        std::vector<std::string> lines = verdictLines(results, language);
        const std::size_t moreNotes =
            (written.empty() ? 0 : 1) + (run.leftTemporary.empty() ? 0 : 1);
        if (countOf(results, Verdict::fail) == 0 && moreNotes > 0) {
            const auto notes = std::ranges::count_if(
                lines, [](const std::string& line) { return line.starts_with("  "); });
            lines.front() =
                writtenFails(written)
                    ? phrase(Phrase::unsafeSystemFiles, language)
                    : phrase(Phrase::safeWithNotes, language,
                             {notesCounted(static_cast<std::size_t>(notes) + moreNotes, language)});
        }
        for (const std::string& line : lines) {
            io.out << visibleBytes(line) << '\n';
        }
        for (const std::string& line : writtenLines(written, language)) {
            io.out << visibleBytes(line) << '\n';
        }
        for (const std::string& line : leftTemporaryLines(run.leftTemporary, language)) {
            io.out << visibleBytes(line) << '\n';
        }
        if (ownRequests) {
            io.out << visibleBytes(ownIdsLine(ownIds, language)) << '\n';
        }
    }
    if (options.json || options.verbose) {
        for (std::size_t i = 0; i < checks.size(); ++i) {
            reportCheck(checks[i]->name, results[i].result, options.json, io.out);
        }
    }
    if (options.json) {
        if (!notIsolated.empty()) {
            reportNote("not isolated from the validator: " + notIsolated, true, io.out);
        }
    } else {
        const std::string reach = onThisSystem.empty() || language == Language::english
                                      ? notIsolated
                                      : phrase(Phrase::windowsReach, language);
        io.out << reachLine(reach, language) << '\n';
    }
    reportSummary(results, options.json, io.out, language);
    if (options.keep) {
        io.err << "the run's folder is kept: " << hostkit::pathText(folder.root()) << '\n';
    }
    return countOf(results, Verdict::fail) > 0 || writtenFails(written) ? EXIT_FAILED : 0;
}

}  // namespace chatterwick::tool
