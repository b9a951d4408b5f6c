// The verdict in plain words: the kinds of fault, worst first, each once.

#include "tools/check/report/verdict.h"

#include "tools/check/report/phrases.h"

#include <algorithm>

namespace chatterwick::tool {
namespace {

// One kind, with the checks it appeared in, in the order they ran.
struct Told {
    Kind kind;
    std::vector<std::string_view> checks;
    const CheckResult* first = nullptr;
};

std::vector<Told> byKind(const std::vector<CheckedResult>& results, Verdict verdict) {
    std::vector<Told> kinds;
    for (const CheckedResult& checked : results) {
        const CheckResult& result = checked.result;
        if (result.verdict != verdict || !result.kind) {
            continue;
        }
        auto told = std::find_if(kinds.begin(), kinds.end(),
                                 [&result](const Told& t) { return t.kind == *result.kind; });
        if (told == kinds.end()) {
            kinds.push_back({*result.kind, {}, &result});
            told = kinds.end() - 1;
        }
        told->checks.push_back(checked.check);
    }
    if (verdict == Verdict::fail) {
        std::stable_sort(kinds.begin(), kinds.end(), [](const Told& one, const Told& other) {
            return rowOf(one.kind).rank < rowOf(other.kind).rank;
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

std::string lineOf(const Told& told, bool note, Language language) {
    std::string_view detail = told.first->detail;
    if (note && detail.starts_with("note: ")) {
        detail.remove_prefix(6);
    }
    std::string line = phrase(note ? Phrase::noteLine : Phrase::faultLine, language,
                              {wordsOf(told.kind, language), std::string(nameOf(told.kind)),
                               joined(told.checks), std::string(detail)});
    if (!told.first->request.empty() &&
        told.first->detail.find(told.first->request) == std::string::npos) {
        line += phrase(Phrase::firstSeenIn, language, {told.first->request});
    }
    return line;
}

// The request that showed it, in full, as a session writes it: to replay.
void addSent(std::vector<std::string>& lines, const Told& told) {
    std::string_view sent = told.first->sent;
    while (!sent.empty()) {
        const std::size_t end = std::min(sent.find('\n'), sent.size());
        lines.push_back("      " + std::string(sent.substr(0, end)));
        sent.remove_prefix(std::min(end + 1, sent.size()));
    }
}

}  // namespace

std::vector<std::string> verdictLines(const std::vector<CheckedResult>& results,
                                      Language language) {
    const std::vector<Told> faults = byKind(results, Verdict::fail);
    const std::vector<Told> notes = byKind(results, Verdict::pass);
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
                            {"first", t.first->detail},
                            {"request", t.first->request},
                            {"sent", t.first->sent}});
        }
        return list;
    };
    const bool failedAny = std::any_of(results.begin(), results.end(), [](const auto& checked) {
        return checked.result.verdict == Verdict::fail;
    });
    return {{"verdict",
             {{"safe", !failedAny},
              {"faults", kinds(byKind(results, Verdict::fail))},
              {"notes", kinds(byKind(results, Verdict::pass))}}}};
}

}  // namespace chatterwick::tool
