// The run's lines.

#include "tools/check/report/run_lines.h"

#include <algorithm>

#include "tools/check/report/phrases.h"
#include "tools/common/json_text.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {

// Writes a run to a stream while it goes on, each item as a plain line or as one JSON object on a
// line of its own, as the json flag chooses. The functions keep no state between calls: a check is
// written from its own result, while the summary is worked out afresh from the whole list, which
// countOf passes over once for each verdict.
void reportCheck(std::string_view check, const CheckResult& result, bool json, std::ostream& out) {
    if (json) {
        Json line = {
            {"check", check}, {"result", nameOfVerdict(result.verdict)}, {"detail", result.detail}};
        // These names are left out, not written empty, when the result has no kind, so a reader of
        // the JSON must allow for their absence.
        if (result.kind) {
            line["kind"] = nameOf(*result.kind);
            line["request"] = result.request;
            line["sent"] = result.sent;
        }
        // Flushed at once, so the line is not lost in the buffer if the process ends abruptly in a
        // later check.
        out << jsonLine(line) << '\n' << std::flush;
        return;
    }
    out << check << ": " << nameOfVerdict(result.verdict);
    // A pass reads "check: verdict (detail)", any other verdict "check: verdict: detail"; with no
    // detail the line ends after the verdict.
    if (!result.detail.empty()) {
        // The detail may quote the plug-in: nothing of it reaches a terminal raw.
        out << (result.verdict == Verdict::pass ? " (" : ": ") << visibleBytes(result.detail)
            << (result.verdict == Verdict::pass ? ")" : "");
    }
    out << '\n' << std::flush;
}

void reportNote(const std::string& note, bool json, std::ostream& out) {
    if (json) {
        out << jsonLine({{"note", note}}) << '\n';
    } else {
        out << note << '\n';
    }
}

std::ptrdiff_t countOf(const std::vector<CheckedResult>& results, Verdict verdict) {
    return std::ranges::count_if(results, [verdict](const CheckedResult& checked) {
        return checked.result.verdict == verdict;
    });
}

void reportSummary(const std::vector<CheckedResult>& results, bool json, std::ostream& out,
                   Language language) {
    const std::ptrdiff_t passed = countOf(results, Verdict::pass);
    const std::ptrdiff_t failed = countOf(results, Verdict::fail);
    const std::ptrdiff_t skipped = countOf(results, Verdict::skip);
    if (json) {
        out << jsonLine(
                   {{"summary", {{"passed", passed}, {"failed", failed}, {"skipped", skipped}}}})
            << '\n';
        return;
    }
    out << phrase(Phrase::count, language,
                  {std::to_string(passed), std::to_string(failed), std::to_string(skipped)})
        << '\n';
}

}  // namespace chatterwick::tool
