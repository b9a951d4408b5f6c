// The battery of checks: its table, then how a check is found and run.
// Each check plays a few steps through the three exports and judges every
// answer's form (checks_*.cpp, a file for each group); the memory contract
// is judged around every call (plugin_under_check.cpp).

#include "tools/check/battery.h"

#include "tools/check/checks.h"

namespace chatterwick::tool {
namespace {

using namespace checks;

const std::vector<Check> BATTERY = {
    {"exports", CheckLevel::basic, "the library loads and exports load, request and unload",
     exportsExist},
    {"load-directory", CheckLevel::basic,
     "load with a directory block returns 1 and frees the block once", loadWithDirectory},
    {"load-null", CheckLevel::basic, "load with a null block returns 1", loadWithNullBlock},
    {"request-blocks", CheckLevel::basic,
     "a request's block is freed once; the answer is a fixed block of the plug-in with a zero at "
     "index count, in the protocol's form",
     requestBlocks},
    {"unload-result", CheckLevel::basic, "unload returns 1", unloadResult},
    {"version-shift_jis", CheckLevel::standard, "\"version\" in Shift_JIS is answered 200",
     versionInCharset<SHIFT_JIS>},
    {"version-iso-2022-jp", CheckLevel::standard, "\"version\" in ISO-2022-JP is answered 200",
     versionInCharset<ISO_2022_JP>},
    {"version-euc-jp", CheckLevel::standard, "\"version\" in EUC-JP is answered 200",
     versionInCharset<EUC_JP>},
    {"version-utf-8", CheckLevel::standard, "\"version\" in UTF-8 is answered 200",
     versionInCharset<UTF_8>},
    {"unknown-id", CheckLevel::standard, "a request with an ID the plug-in does not know",
     unknownId},
    {"empty-request", CheckLevel::standard,
     "an empty block and a count of 0 get a well-formed answer", emptyRequest},
    {"malformed-requests", CheckLevel::standard,
     "request lines without the protocol or with a bad method get a well-formed answer",
     malformedAnswered},
    {"invalid-bytes", CheckLevel::standard,
     "bytes that are no text in each charset get a well-formed answer in that charset",
     invalidBytes},
    {"large-request", CheckLevel::standard, "a request of 4 MB", largeRequest},
    {"many-references", CheckLevel::standard, "a request with 20000 references", manyReferences},
    {"load-twice", CheckLevel::standard, "load twice without unload, then a request", loadTwice},
    {"unload-twice", CheckLevel::standard, "unload twice returns 1 both times", unloadTwice},
    {"request-before-load", CheckLevel::standard,
     "a request before load: no crash, and an answer (if any) in the protocol's form",
     requestBeforeLoad},
    {"request-after-unload", CheckLevel::standard,
     "a request after unload: no crash, and an answer (if any) in the protocol's form",
     requestAfterUnload},
    {"random-session", CheckLevel::standard,
     "1000 random requests from --seed (the --id IDs among them), every answer in the "
     "protocol's form, and no blocks held ever more",
     randomSession, Needs::nothing, true},
    {"own-ids", CheckLevel::standard,
     "each --id as GET and NOTIFY in every charset, with no, typical and hostile references",
     ownIds, Needs::ids},
    {"charset-agreement", CheckLevel::standard,
     "the same request, after the same history, gets the same text in every charset",
     charsetAgreement},
    {"repeated-cycles", CheckLevel::standard,
     "load, requests and unload six times: what the plug-in holds does not grow every time",
     repeatedCycles},
    {"session", CheckLevel::standard,
     "the --session file played step by step, every answer in the protocol's form", sessionSteps,
     Needs::session},
    {"process-detach", CheckLevel::standard,
     "the library released without unload ends cleanly through process detach", processDetach},
    {"malformed-refused", CheckLevel::strict,
     "an empty block, a count of 0 and malformed request lines are answered 4xx or 5xx",
     malformedRefused},
    {"version-answer-form", CheckLevel::strict,
     "the version answer in every charset names UTF-8 in its Charset line and has a Value line",
     versionAnswerForm},
};

}  // namespace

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
        case CheckLevel::strict:
            break;
    }
    return "strict";
}

const std::vector<Check>& battery() {
    return BATTERY;
}

const Check* checkNamed(std::string_view name) {
    for (const Check& check : BATTERY) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

bool appliesTo(const Check& check, const CheckOptions& options) {
    switch (check.needs) {
        case Needs::ids:
            return !options.ids.empty();
        case Needs::session:
            return !options.sessionFile.empty();
        case Needs::nothing:
            break;
    }
    return true;
}

CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin,
                         const CheckOptions& options) {
    if (const std::string error = plugin.open(); !error.empty()) {
        return {Verdict::fail, error};
    }
    CheckResult result =
        check.run(plugin, CheckInput{options.seed, options.ids, options.sessionFile});
    plugin.finish();
    if (const std::string fault = plugin.firstFault(); !fault.empty()) {
        const auto harm = plugin.firstFaultHarm();
        return {Verdict::fail, fault, harm ? std::string(harmName(*harm)) : std::string()};
    }
    if (result.verdict == Verdict::pass) {
        const auto note = [&result](const std::string& text) {
            result.detail += (result.detail.empty() ? "" : "; ") + text;
        };
        if (!plugin.firstNote().empty()) {
            note(plugin.firstNote());
        }
        if (!plugin.unwatchedBecause().empty()) {
            note("memory contract not watched: " + plugin.unwatchedBecause());
        } else if (!plugin.partlyWatchedBecause().empty()) {
            note("memory contract partly watched: " + plugin.partlyWatchedBecause());
        }
    }
    return result;
}

}  // namespace chatterwick::tool
