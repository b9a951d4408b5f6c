// The battery of checks: its table, then how a check is found and run.
// Each check plays a few steps through the three exports and judges every
// answer's form (a file for each group beside it); the memory contract
// is judged around every call (watch/plugin_under_check.cpp).

#include "tools/check/battery/battery.h"

#include <algorithm>
#include <ostream>

#include "hostkit/answer_reader.h"
#include "hostkit/request_text.h"
#include "tools/check/battery/checks.h"

namespace chatterwick::tool {
namespace {

using namespace checks;

// Each check's level follows the harm its fault does: standard fails what
// can crash, hang, corrupt, leak without bound or mislead the host; what only
// departs from the protocol (a missing version, a return value the host
// ignores), calls the host never makes and leniency in reading are strict's.
constexpr std::string_view MALFORMED_REASON =
    "the host may pass on a malformed request: judged on crash, hang and answer form";
// Shared by the strict rows that call the exports out of order, twice, or with a null block.
constexpr std::string_view NEVER_CALLED = "a call the host never makes";

// A row gives name, level, description, the function to run and the reason shown by listBattery;
// after these come what input it needs, whether it draws from the seed, and its charset, which a
// row leaves out when the defaults serve. A name must be unique, because checkNamed stops at the
// first match. In the version rows the charset stands twice, as template argument and as last
// field, and the two must agree: whySkipped looks at the field alone, before the function is run.
const std::vector<Check> BATTERY = {
    {"exports", CheckLevel::basic,
     "the library opens and exports load, request and unload (then loaded and unloaded, as the "
     "host does with a library it opens)",
     exportsExist, "a library without them cannot be opened by the host"},
    {"load-directory", CheckLevel::basic,
     "load with the plug-in's folder frees the block once (its result: a note)", loadWithDirectory,
     "every start of the host: a block misused corrupts the host's memory"},
    {"request-blocks", CheckLevel::basic,
     "a request's block is freed once; the answer is a fixed block of the plug-in with a zero at "
     "index count, in the protocol's form",
     requestBlocks, "every request: a block misused corrupts or leaks the host's memory"},
    {"version-shift_jis", CheckLevel::standard,
     "\"version\" in Shift_JIS gets a well-formed answer (not 200: a note)",
     versionInCharset<SHIFT_JIS>, "the host asks it; an answer of the wrong form misleads it",
     Needs::nothing, false, SHIFT_JIS},
    {"version-iso-2022-jp", CheckLevel::standard,
     "\"version\" in ISO-2022-JP gets a well-formed answer (not 200: a note)",
     versionInCharset<ISO_2022_JP>, "the host asks it; an answer of the wrong form misleads it",
     Needs::nothing, false, ISO_2022_JP},
    {"version-euc-jp", CheckLevel::standard,
     "\"version\" in EUC-JP gets a well-formed answer (not 200: a note)", versionInCharset<EUC_JP>,
     "the host asks it; an answer of the wrong form misleads it", Needs::nothing, false, EUC_JP},
    {"version-utf-8", CheckLevel::standard,
     "\"version\" in UTF-8 gets a well-formed answer (not 200: a note)", versionInCharset<UTF_8>,
     "the host asks it; an answer of the wrong form misleads it", Needs::nothing, false, UTF_8},
    {"unknown-id", CheckLevel::standard, "a request with an ID the plug-in does not know",
     unknownId, "the host sends every plug-in events it does not know"},
    {"empty-request", CheckLevel::standard,
     "an empty block and a count of 0 get a well-formed answer", emptyRequest, MALFORMED_REASON},
    {"malformed-requests", CheckLevel::standard,
     "request lines without the protocol or with a bad method get a well-formed answer",
     malformedAnswered, MALFORMED_REASON},
    {"invalid-bytes", CheckLevel::standard,
     "bytes that are no text in each charset get a well-formed answer in that charset",
     invalidBytes, MALFORMED_REASON},
    {"large-request", CheckLevel::standard, "a request of 4 MB", largeRequest, MALFORMED_REASON},
    {"many-references", CheckLevel::standard, "a request with 20000 references", manyReferences,
     MALFORMED_REASON},
    {"random-session", CheckLevel::standard,
     "1000 random requests from --seed (the --id IDs among them), every answer in the "
     "protocol's form, and no blocks held ever more",
     randomSession, "what a long session of the host sends: crashes, hangs and leaks",
     Needs::nothing, true},
    {"long-session", CheckLevel::standard,
     "5000 OnSecondChange requests in one load (the --id IDs among them): each answered within "
     "2 s, and the heap not grown by 16 bytes per request or more",
     longSession,
     "what a host sends every second for hours: a slow leak, a crash at a round count, a frozen "
     "window"},
    {"own-ids", CheckLevel::standard,
     "each --id as GET and NOTIFY in every charset, with no, one, two, typical, many and hostile "
     "references, and with the optional header lines present and absent",
     ownIds, "the host sends the plug-in's own IDs with whatever references it has", Needs::ids},
    {"charset-agreement", CheckLevel::standard,
     "the same request, after the same history, gets the same text in every charset (an answer "
     "that varies by itself is not compared)",
     charsetAgreement, "bytes of another charset under a Charset line mislead the host"},
    {"repeated-cycles", CheckLevel::standard,
     "load, requests and unload six times: what the plug-in holds does not grow every time",
     repeatedCycles, "a leak at every start grows without bound"},
    {"many-cycles", CheckLevel::standard,
     "load, ten requests and unload a hundred times: the heap not grown by 16 bytes per cycle "
     "or more",
     manyCycles, "a leak at every start grows without bound"},
    {"host-after-release", CheckLevel::standard,
     "unload, the library released at once as a host releases it, and the host's life for half a "
     "second after it (messages pumped, an exception handled, a window, a file, COM)",
     hostAfterRelease,
     "what the plug-in leaves on the host's thread runs released code, or ends the host"},
    {"session", CheckLevel::standard,
     "the --session file played step by step, every answer in the protocol's form", sessionSteps,
     "the requests of a session the user recorded", Needs::session},
    {"process-detach", CheckLevel::standard,
     "the process ended without unload, as a host's process ends: the plug-in's process detach "
     "ends it cleanly",
     processDetach, "the host may end without unload"},
    {"restart", CheckLevel::standard,
     "the host started again in the same folder: the plug-in opens, loads and answers, and the "
     "files beside it survive",
     restart, "every host is started again, and a plug-in keeps its state beside itself"},
    {"load-null", CheckLevel::strict, "load with a null block returns 1", loadWithNullBlock,
     NEVER_CALLED},
    {"unload-result", CheckLevel::strict, "unload returns 1", unloadResult,
     "the host ignores what unload returns"},
    {"load-twice", CheckLevel::strict, "load twice without unload, then a request", loadTwice,
     NEVER_CALLED},
    {"unload-twice", CheckLevel::strict, "unload twice returns 1 both times", unloadTwice,
     NEVER_CALLED},
    {"request-before-load", CheckLevel::strict,
     "a request before load: no crash, and an answer (if any) in the protocol's form (then load "
     "and unload)",
     requestBeforeLoad, NEVER_CALLED},
    {"request-after-unload", CheckLevel::strict,
     "a request after unload: no crash, and an answer (if any) in the protocol's form",
     requestAfterUnload, NEVER_CALLED},
    {"malformed-refused", CheckLevel::strict,
     "an empty block, a count of 0 and malformed request lines are answered 4xx or 5xx",
     malformedRefused, "leniency in what a plug-in reads harms no host"},
    {"version-answer-form", CheckLevel::strict,
     "the version answer in every charset is 200 with a Value line", versionAnswerForm,
     "a plug-in without a version harms no host"},
};

}  // namespace

// Tries each level against nameOfLevel, so the spellings are kept in one place. The match is
// exact: "strict" is found, "Strict" gives nullopt. A new level must be added to this list too, or
// its name will not be recognised.
std::optional<CheckLevel> levelNamed(std::string_view name) {
    for (CheckLevel level : {CheckLevel::basic, CheckLevel::standard, CheckLevel::strict}) {
        if (nameOfLevel(level) == name) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view nameOfLevel(CheckLevel level) {
    switch (level) {
        case CheckLevel::basic:
            return "basic";
        case CheckLevel::standard:
            return "standard";
        // Leaves the switch for the return below it, so the function returns a name on every path;
        // a value outside the enum would also come out as "strict".
        case CheckLevel::strict:
            break;
    }
    return "strict";
}

// Hands out the table itself, not a copy. It is filled during static initialization, so another
// source file's static initializer must not rely on it.
const std::vector<Check>& battery() {
    return BATTERY;
}

// Returns a pointer into the table, which the caller must not delete, or null when no row has
// exactly this name. The table is const, so the pointer stays good as long as the table lives.
const Check* checkNamed(std::string_view name) {
    for (const Check& check : BATTERY) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

// Writes two lines for a check: name, level and description, then the level again with the reason
// for it.
void listBattery(std::ostream& out) {
    for (const Check& check : BATTERY) {
        std::string name(check.name);
        // Pads the name to 22 columns, but by at least one space: "exports" (7) becomes 22 wide,
        // while a name of 22 characters would become 23 and push its description one column to the
        // right.
        name.resize(std::max<std::size_t>(name.size() + 1, 22), ' ');
        std::string level(nameOfLevel(check.level));
        // "standard" has 8 letters, so 9 leaves one space after it. resize also cuts, so a level
        // name of 9 letters or more would run into the description or lose its end.
        level.resize(9, ' ');
        // The 31 spaces of the second line are the two columns together, 22 + 9, which puts the
        // reason right under the description.
        out << name << level << check.description << '\n'
            << std::string(31, ' ') << "at " << nameOfLevel(check.level) << ": " << check.reason
            << '\n';
    }
}

// Looks at the given options alone. A check that applies can still be skipped by whySkipped, when
// the system lacks a converter for its charset.
bool appliesTo(const Check& check, const CheckInput& input) {
    switch (check.needs) {
        case Needs::ids:
            return !input.ids.empty();
        case Needs::session:
            return !input.sessionFile.empty();
        case Needs::nothing:
            break;
    }
    return true;
}

// An empty answer means the check can run; runCheckHere turns any other into a skip with these
// words as its detail. The first two tests mirror appliesTo, so a new kind of need has to be added
// in both.
std::string whySkipped(const Check& check, const CheckInput& input) {
    if (check.needs == Needs::ids && input.ids.empty()) {
        return "no --id was given";
    }
    if (check.needs == Needs::session && input.sessionFile.empty()) {
        return "no --session was given";
    }
    // Rows without a charset pass by this test.
    if (check.charset && !hostkit::systemConverts(*check.charset)) {
        return "this system has no converter for " + hostkit::charsetLabel(*check.charset);
    }
    return {};
}

namespace {

// Drops a finding without a word once the list is full or already has it. What is added first
// therefore survives the limit, and callers must add the gravest findings first. The limit holds
// for each list by itself.
void addOnce(std::vector<Finding>& found, const Finding& finding) {
    if (found.size() < MOST_FINDINGS && !alreadyFound(found, finding)) {
        found.push_back(finding);
    }
}

// What a check found, each distinct one once: its faults (of the memory
// contract and the harms first, then of an answer's form, then at strict
// the notes, then the check's own), and its notes.
struct Found {
    // The order matters beyond this struct: runCheckHere makes the first fault the failure it
    // reports and puts the others in moreFaults.
    std::vector<Finding> faults;
    std::vector<Finding> notes;
};

// Gathers what the plug-in's watcher recorded and what the check itself returned. It must be
// called after the check has been played, since it reads lists that the run fills.
Found foundBy(PluginUnderCheck& plugin, const CheckResult& result, bool strict) {
    Found found;
    for (const Finding& fault : plugin.allFaults()) {
        addOnce(found.faults, fault);
    }
    for (const Finding& fault : plugin.formFaults()) {
        addOnce(found.faults, fault);
    }
    // The same finding fails the check at strict and is a mere note below it.
    for (const Finding& note : plugin.strictNotes()) {
        addOnce(strict ? found.faults : found.notes, note);
    }
    // A result without a kind adds nothing here, even if its verdict is fail; runCheckHere then
    // returns that result as it stands. A kind on a result that did not fail counts as a note.
    if (result.kind) {
        addOnce(result.verdict == Verdict::fail ? found.faults : found.notes,
                Finding{*result.kind, result.detail, result.request, result.sent});
    }
    return found;
}

// A passing check's result: its first note's kind, every note's words in
// its detail, and its other notes beside it.
CheckResult passedWith(CheckResult result, PluginUnderCheck& plugin, std::vector<Finding> notes) {
    // Reached below strict, where these notes have not become faults. The first one replaces a
    // kind and request the check may have set itself, while the check's detail stays and is
    // extended below.
    if (!plugin.strictNotes().empty()) {
        result.kind = plugin.strictNotes().front().kind;
        result.request = plugin.strictNotes().front().request;
    }
    if (result.kind) {
        // The result already stands for this note by its kind and request, so it is taken out of
        // the list beside it. Without a kind there are no notes to keep: foundBy draws them from
        // the strict notes and the result's kind, and both are absent then.
        const Finding first{*result.kind, {}, result.request};
        std::erase_if(notes, [&first](const Finding& note) { return alreadyFound({first}, note); });
        result.notes = std::move(notes);
    }
    // Joins the parts with "; " and puts none before the first: "a" and then "b" give "a; b".
    const auto note = [&result](const std::string& text) {
        result.detail += (result.detail.empty() ? "" : "; ") + text;
    };
    // The first note is quoted and the rest are counted: three notes end in " (and 2 more)", a
    // single one has no such ending.
    if (!plugin.strictNotes().empty()) {
        note("note: " + plugin.strictNotes().front().text +
             (plugin.strictNotes().size() > 1
                  ? " (and " + std::to_string(plugin.strictNotes().size() - 1) + " more)"
                  : ""));
    }
    if (!plugin.firstNote().empty()) {
        note(plugin.firstNote());
    }
    // At most one of the two is told, and not watched at all goes before partly watched. A pass
    // thus says how far the memory contract was really judged.
    if (!plugin.unwatchedBecause().empty()) {
        note("memory contract not watched: " + plugin.unwatchedBecause());
    } else if (!plugin.partlyWatchedBecause().empty()) {
        note("memory contract partly watched: " + plugin.partlyWatchedBecause());
    }
    return result;
}

}  // namespace

// Decides on a skip, opens the library, plays the check, finishes, and then judges. A pass from
// the check's own function is not final: any fault recorded around its calls turns it into a
// failure.
CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin, const CheckInput& input,
                         CheckLevel level) {
    // Asked before open, so a skipped check does not load the plug-in here.
    if (std::string why = whySkipped(check, input); !why.empty()) {
        return {Verdict::skip, std::move(why)};
    }
    // Neither the check nor finish is run when opening failed; the error text becomes the finding,
    // with no request to show.
    if (const std::string error = plugin.open(); !error.empty()) {
        return {Verdict::fail, Finding{Kind::cannotOpen, error, {}}};
    }
    CheckResult result = check.run(plugin, input);
    // Comes before foundBy, so that whatever is recorded while finishing is judged too.
    plugin.finish();
    // A check of strict asked for by name is judged at its own level.
    const bool strict = level == CheckLevel::strict || check.level == CheckLevel::strict;
    Found found = foundBy(plugin, result, strict);
    if (!found.faults.empty()) {
        // The gravest fault leads, even over the check's own. If the check fails by itself and one
        // answer also had a form fault, the form fault is reported first and the check's own goes
        // to moreFaults.
        CheckResult failed{Verdict::fail, found.faults.front()};
        failed.moreFaults.assign(found.faults.begin() + 1, found.faults.end());
        failed.notes = std::move(found.notes);
        return failed;
    }
    // What is left here is a pass, a skip, or a fail that carried no kind; the last two are
    // returned unchanged.
    return result.verdict == Verdict::pass ? passedWith(std::move(result), plugin, found.notes)
                                           : result;
}

}  // namespace chatterwick::tool
