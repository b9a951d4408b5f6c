// The verdict in plain words: the causes of fault, worst first, each once.

#include "tools/check/report/verdict.h"

#include "tools/check/report/phrases.h"

#include <algorithm>

namespace chatterwick::tool {
namespace {

// One cause: a kind, and for a kind that ends a check (a crash, a hang)
// the request ID it ended on, with the checks it appeared in, in the order
// they ran, and the first finding of it.
struct Told {
    Kind kind;
    std::string id;
    std::vector<std::string_view> checks;
    Finding first;
};

// A crash or a hang on one request is a cause of its own: another request
// may end the host otherwise. Other kinds repeat on every request alike.
bool endsACheck(Kind kind) {
    switch (kind) {
        case Kind::crash:
        case Kind::crashAfterUnload:
        case Kind::crashAfterRelease:
        case Kind::hang:
        case Kind::slow:
        case Kind::noVerdict:
            return true;
        default:
            return false;
    }
}

// The check's findings of the verdict's side: its faults (the first, then
// the others), or its notes (of a passing or a failing check).
std::vector<Finding> findingsOf(const CheckResult& result, Verdict verdict) {
    std::vector<Finding> found;
    if (result.verdict == verdict && result.kind) {
        found.push_back({*result.kind, result.detail, result.request, result.sent});
    }
    const auto& more = verdict == Verdict::fail ? result.moreFaults : result.notes;
    if (result.verdict == Verdict::fail || verdict == Verdict::pass) {
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

std::vector<Told> byCause(const std::vector<CheckedResult>& results, Verdict verdict) {
    std::vector<Told> causes;
    for (const CheckedResult& checked : results) {
        for (Finding& finding : findingsOf(checked.result, verdict)) {
            const std::string id(endsACheck(finding.kind) ? requestIdIn(finding.request)
                                                          : std::string_view());
            auto told = std::find_if(causes.begin(), causes.end(), [&](const Told& t) {
                return t.kind == finding.kind && t.id == id;
            });
            if (told == causes.end()) {
                causes.push_back({finding.kind, id, {}, std::move(finding)});
                told = causes.end() - 1;
            }
            if (told->checks.empty() || told->checks.back() != checked.check) {
                told->checks.push_back(checked.check);
            }
        }
    }
    if (verdict == Verdict::fail) {
        std::stable_sort(causes.begin(), causes.end(), [](const Told& one, const Told& other) {
            return rowOf(one.kind).rank < rowOf(other.kind).rank;
        });
    }
    return causes;
}

std::string joined(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

std::string lineOf(const Told& told, bool note, Language language) {
    std::string_view detail = told.first.text;
    if (note && detail.starts_with("note: ")) {
        detail.remove_prefix(6);
    }
    std::string line = phrase(note ? Phrase::noteLine : Phrase::faultLine, language,
                              {wordsOf(told.kind, language), std::string(nameOf(told.kind)),
                               joined(told.checks), std::string(detail)});
    if (!told.first.request.empty() &&
        told.first.text.find(told.first.request) == std::string::npos) {
        line += phrase(Phrase::firstSeenIn, language, {told.first.request});
    }
    return line;
}

// The request that showed it, in full, as a session writes it: to replay.
void addSent(std::vector<std::string>& lines, const Told& told) {
    std::string_view sent = told.first.sent;
    while (!sent.empty()) {
        const std::size_t end = std::min(sent.find('\n'), sent.size());
        lines.push_back("      " + std::string(sent.substr(0, end)));
        sent.remove_prefix(std::min(end + 1, sent.size()));
    }
}

}  // namespace

std::vector<std::string> verdictLines(const std::vector<CheckedResult>& results,
                                      Language language) {
    const std::vector<Told> faults = byCause(results, Verdict::fail);
    const std::vector<Told> notes = byCause(results, Verdict::pass);
    const bool failedAny = std::any_of(results.begin(), results.end(), [](const auto& checked) {
        return checked.result.verdict == Verdict::fail;
    });
    std::vector<std::string> lines;
    if (failedAny) {
        const std::string worst = faults.empty() ? phrase(Phrase::failsACheck, language)
                                                 : wordsOf(faults[0].kind, language);
        lines.push_back(phrase(Phrase::unsafe, language, {worst}));
    } else if (notes.empty()) {
        lines.push_back(phrase(Phrase::safe, language));
    } else {
        lines.push_back(
            phrase(Phrase::safeWithNotes, language, {notesCounted(notes.size(), language)}));
    }
    for (const Told& told : faults) {
        lines.push_back(lineOf(told, false, language));
        addSent(lines, told);
    }
    for (const Told& told : notes) {
        lines.push_back(lineOf(told, true, language));
        addSent(lines, told);
    }
    return lines;
}

std::string notesCounted(std::size_t count, Language language) {
    return language == Language::japanese
               ? std::to_string(count) + " 件"
               : std::to_string(count) + " note" + (count == 1 ? "" : "s");
}

Json verdictJson(const std::vector<CheckedResult>& results, Language language) {
    const auto kinds = [language](const std::vector<Told>& told) {
        Json list = Json::array();
        for (const Told& t : told) {
            Json checks = Json::array();
            for (std::string_view check : t.checks) {
                checks.push_back(check);
            }
            list.push_back({{"kind", nameOf(t.kind)},
                            {"words", wordsOf(t.kind, language)},
                            {"checks", checks},
                            {"first", t.first.text},
                            {"request", t.first.request},
                            {"sent", t.first.sent}});
        }
        return list;
    };
    const bool failedAny = std::any_of(results.begin(), results.end(), [](const auto& checked) {
        return checked.result.verdict == Verdict::fail;
    });
    return {{"verdict",
             {{"safe", !failedAny},
              {"faults", kinds(byCause(results, Verdict::fail))},
              {"notes", kinds(byCause(results, Verdict::pass))}}}};
}

}  // namespace chatterwick::tool
