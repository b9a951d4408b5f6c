// The verdict in plain words: the kinds of fault, worst first, each once.

#include "tools/check/verdict_report.h"

#include <algorithm>
#include <array>
#include <span>

namespace chatterwick::tool {
namespace {

// What a kind of fault does to a host, as its user is told; the order is
// the verdict's (the worst first). Kinds of the answer's form share one
// entry: to a host they are all the same harm.
struct KindWords {
    // Matched whole against a result's kind, and printed in brackets after the words.
    std::string_view kind;
    // A predicate without subject or full stop, since it is set after "It" or "it": "leaks memory
    // without bound" becomes "Safe to install: no. It leaks memory without bound."
    std::string_view words;
};

// An entry's index is its rank, so moving one changes which fault heads the verdict. The size must
// be kept in step: too small a number does not compile, but too large a one compiles and leaves
// empty entries at the end.
constexpr std::array<KindWords, 32> HARMS = {{
    {"cannot-open", "cannot be opened by the host"},
    {"crash", "crashes the host"},
    {"crash-after-unload", "crashes the host after unload, from a thread of its own that runs on"},
    {"crash-after-release", "crashes the host after the host releases the library"},
    {"hang", "hangs the host (a call takes longer than a host waits)"},
    {"slow", "keeps the host waiting too long in all"},
    {"caller-registers", "changes registers its caller keeps (the host may crash after a call)"},
    {"stack-pointer", "returns with the stack pointer moved (the host may crash after a call)"},
    {"direction-flag",
     "returns with the direction flag set (the host's copies of memory may go backwards)"},
    {"floating-point-control",
     "changes the floating-point controls (the host's arithmetic may fail or round otherwise)"},
    {"double-free", "frees a block twice, which corrupts the host's memory"},
    {"free-of-no-block", "frees memory that is no block, which corrupts the host's memory"},
    {"write-past-end", "writes past the end of a block, which corrupts the host's memory"},
    {"use-after-free", "uses a block after it was freed, which corrupts the host's memory"},
    {"answer-not-a-block", "answers in memory the host cannot free, which corrupts its memory"},
    {"answer-moveable", "answers with a handle the host reads as an address"},
    {"answer-too-short",
     "answers in a block shorter than its count and the zero: the host reads past it"},
    {"no-terminating-zero", "answers without the terminating zero the host relies on"},
    {"negative-count", "answers with a negative count"},
    {"block-not-freed", "keeps the blocks the host hands it, which leaks memory at every call"},
    {"leak", "leaks memory without bound"},
    {"heap-growth", "grows the heap with every request (the host runs out of memory in time)"},
    {"thread-left-running",
     "leaves a thread running after unload (the host may crash when it releases the library)"},
    {"process-left-running", "leaves a process running after unload"},
    {"process-state",
     "changes the host's process (its folder, handlers, locale, environment or the like) "
     "and does not put it back"},
    {"charset-disagreement",
     "sends text in another charset than it names, which the host misreads"},
    {"files-lost", "loses its own files when the host starts again"},
    {"session-file", "could not be judged on the session given (the file cannot be played)"},
    {"forged-verdict", "writes on the validator's own channel, so no verdict on it can be trusted"},
    {"no-verdict", "ends the host's process (an exit, or a crash the system could not report)"},
    {"version-form", "tells no version in the protocol's form"},
    {"not-refused", "answers malformed requests rather than refusing them"},
}};

// What a note says, kind by kind; others are told by their own words.
constexpr std::array<KindWords, 4> NOTES = {{
    {"load-result", "reports from load that it could not start (the host goes on)"},
    {"unload-result", "reports from unload that it could not end (the host goes on)"},
    {"no-version", "tells no version"},
    {"charset-mismatch", "names another charset than the request's, truthfully"},
}};

// The rank is the index in HARMS: "cannot-open" gives 0, "hang" 4, and a kind that is not listed
// 32, the table's size.
std::size_t rankOf(std::string_view kind) {
    const auto found = std::find_if(HARMS.begin(), HARMS.end(),
                                    [kind](const KindWords& harm) { return harm.kind == kind; });
    return static_cast<std::size_t>(found - HARMS.begin());  // the answer's form: after them all
}

// Both tables are searched whatever the note flag says, HARMS first, so a note whose kind is
// listed as a harm gets the harm's words. The flag only picks the sentence for a kind found in
// neither.
std::string wordsOf(std::string_view kind, bool note) {
    // The arrays differ in size and so in type; as spans they can stand in one list.
    for (const auto& table :
         {std::span<const KindWords>(HARMS), std::span<const KindWords>(NOTES)}) {
        for (const KindWords& harm : table) {
            if (harm.kind == kind) {
                return std::string(harm.words);
            }
        }
    }
    return note ? "departs from the protocol (" + std::string(kind) + ")"
                : "answers in a form the host misreads (" + std::string(kind) + ")";
}

// One kind, with the checks it appeared in, in the order they ran.
struct Told {
    std::string kind;
    // Views of the names in the results, which must outlive this.
    std::vector<std::string_view> checks;
    // Points into the results given to byKind, so that vector must neither change nor go away
    // while this is in use. byKind sets it for each entry it makes.
    const CheckResult* first = nullptr;
};

// Groups the results of one verdict by kind: a crash in check A, a leak in B and a crash in C
// become crash [A, C] and leak [B]. Asked for passes, it gives the notes.
std::vector<Told> byKind(const std::vector<CheckedResult>& results, Verdict verdict) {
    std::vector<Told> kinds;
    for (const CheckedResult& checked : results) {
        const CheckResult& result = checked.result;
        // A failure without a kind is dropped here, so an empty list of faults does not mean that
        // nothing failed; callers look at the results for that.
        if (result.verdict != verdict || result.kind.empty()) {
            continue;
        }
        auto told = std::find_if(kinds.begin(), kinds.end(),
                                 [&result](const Told& t) { return t.kind == result.kind; });
        if (told == kinds.end()) {
            // The first result of a kind supplies its detail and request; later ones add only
            // their check's name. The push may move the vector's storage, so the iterator is taken
            // anew after it.
            kinds.push_back({result.kind, {}, &result});
            told = kinds.end() - 1;
        }
        told->checks.push_back(checked.check);
    }
    // Faults go by rank, and the stable sort leaves those of equal rank, such as two unlisted
    // kinds, in the order they were first seen. Notes keep that order throughout.
    if (verdict == Verdict::fail) {
        std::stable_sort(kinds.begin(), kinds.end(), [](const Told& one, const Told& other) {
            return rankOf(one.kind) < rankOf(other.kind);
        });
    }
    return kinds;
}

std::string joined(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

std::string lineOf(const Told& told, bool note) {
    // Only the view is shortened, by the six characters of "note: ", as the line already opens
    // with that word; the stored detail stays whole.
    std::string_view detail = told.first->detail;
    if (note && detail.starts_with("note: ")) {
        detail.remove_prefix(6);
    }
    std::string line = (note ? "  note: it " : "  it ") + wordsOf(told.kind, note) + " [" +
                       told.kind + "] in " + joined(told.checks) + ": " + std::string(detail);
    // The request is added only where the detail does not already quote it.
    if (!told.first->request.empty() &&
        told.first->detail.find(told.first->request) == std::string::npos) {
        line += " (first seen in " + told.first->request + ")";
    }
    return line;
}

}  // namespace

// The first line gives the answer, then come the faults and the notes; notes of passing checks are
// listed even when another check failed.
std::vector<std::string> verdictLines(const std::vector<CheckedResult>& results) {
    const std::vector<Told> faults = byKind(results, Verdict::fail);
    const std::vector<Told> notes = byKind(results, Verdict::pass);
    // Asked of the results, not of the faults: a failure without a kind is missing from the
    // faults, and would otherwise be told as safe.
    const bool failedAny = std::any_of(results.begin(), results.end(), [](const auto& checked) {
        return checked.result.verdict == Verdict::fail;
    });
    std::vector<std::string> lines;
    if (failedAny) {
        // byKind has sorted the faults, so the first is the worst.
        const std::string worst = faults.empty() ? "fails a check" : wordsOf(faults[0].kind, false);
        lines.push_back("Safe to install: no. It " + worst + ".");
    } else if (notes.empty()) {
        lines.push_back("Safe to install: yes.");
    } else {
        // Counts kinds, not checks: one kind of note seen in three checks reads "with 1 note."
        lines.push_back("Safe to install: yes, with " + std::to_string(notes.size()) + " note" +
                        (notes.size() == 1 ? "" : "s") + ".");
    }
    for (const Told& told : faults) {
        lines.push_back(lineOf(told, false));
    }
    for (const Told& told : notes) {
        lines.push_back(lineOf(told, true));
    }
    return lines;
}

// Built from the same groups as the text, but the detail keeps any "note: " prefix and the request
// is given even when the detail quotes it or it is empty.
Json verdictJson(const std::vector<CheckedResult>& results) {
    const auto kinds = [](const std::vector<Told>& told, bool note) {
        Json list = Json::array();
        for (const Told& t : told) {
            Json checks = Json::array();
            for (std::string_view check : t.checks) {
                checks.push_back(check);
            }
            list.push_back({{"kind", t.kind},
                            {"words", wordsOf(t.kind, note)},
                            {"checks", checks},
                            {"first", t.first->detail},
                            {"request", t.first->request}});
        }
        return list;
    };
    // "safe" can be false beside an empty "faults" list, when no failure has a kind, so a reader
    // should go by "safe".
    const bool failedAny = std::any_of(results.begin(), results.end(), [](const auto& checked) {
        return checked.result.verdict == Verdict::fail;
    });
    return {{"verdict",
             {{"safe", !failedAny},
              {"faults", kinds(byKind(results, Verdict::fail), false)},
              {"notes", kinds(byKind(results, Verdict::pass), true)}}}};
}

// Joins the given and the found IDs without duplicates, the given first and each list in its own
// order: given A, B and found B, C make A, B, C.
std::vector<std::string> idsToSend(const OwnIds& ids) {
    std::vector<std::string> all;
    for (const auto* list : {&ids.given, &ids.found.ids}) {
        for (const std::string& id : *list) {
            if (std::find(all.begin(), all.end(), id) == all.end()) {
                all.push_back(id);
            }
        }
    }
    return all;
}

std::string ownIdsLine(const OwnIds& ids) {
    const std::vector<std::string> all = idsToSend(ids);
    if (all.empty()) {
        return "  " + std::string(NO_OWN_IDS) + ".";
    }
    // The views last only for the call, which is enough because joined returns a string of its
    // own.
    const auto list = [](const std::vector<std::string>& names) {
        std::vector<std::string_view> views(names.begin(), names.end());
        return joined(views);
    };
    // An ID that is both given and found counts as given. With A given twice and A, B found, all
    // holds 2, given is 1 and found is 1, so the two counts add up to the total.
    const std::size_t given = idsToSend({ids.given, {}}).size();
    const std::size_t found = all.size() - given;
    std::string line =
        "  tried " + std::to_string(all.size()) + " request ID" + (all.size() == 1 ? "" : "s");
    const std::string where = "found in the library (in " + list(ids.found.places) + ")";
    // The list is not empty here, so at least one count is above zero; the other branch therefore
    // has exactly one source to name, and needs no separate counts.
    if (given > 0 && found > 0) {
        line += ", " + std::to_string(given) + " given with --id and " + std::to_string(found) +
                " " + where;
    } else {
        line += " " + (given > 0 ? std::string("given with --id") : where);
    }
    line += ": " + list(all);
    if (ids.found.cut) {
        line += " (it holds more: only the first " + std::to_string(MAX_FOUND_IDS) +
                " found were taken)";
    }
    return line + (ids.given.empty() ? "; give others with --id" : "");
}

// The lists are written as they were gathered, so an ID may stand in both or be repeated; "tried"
// is a yes or no, true when idsToSend leaves at least one.
Json ownIdsJson(const OwnIds& ids) {
    const auto array = [](const std::vector<std::string>& names) {
        Json list = Json::array();
        for (const std::string& name : names) {
            list.push_back(name);
        }
        return list;
    };
    return {{"ids",
             {{"given", array(ids.given)},
              {"found", array(ids.found.ids)},
              {"where", array(ids.found.places)},
              {"tried", !idsToSend(ids).empty()}}}};
}

}  // namespace chatterwick::tool
