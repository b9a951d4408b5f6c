#pragma once
// What a check finds and what it comes to: a finding (a fault or a note, of
// one kind, with the request that showed it) and a check's result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/kinds.h"

namespace chatterwick::tool {

struct Finding {
    Kind kind;
    std::string text;          // what happened, in words
    std::string request = {};  // the request or call that first showed it; empty when none
    // That request in full, as a session writes it (lines ended by LF);
    // empty when it was no request or too long to show.
    std::string sent = {};
};

enum class Verdict { pass, fail, skip };

// "pass", "fail", "skip", and back.
std::string_view nameOfVerdict(Verdict verdict);
std::optional<Verdict> verdictNamed(std::string_view name);

struct CheckResult {
    CheckResult() = default;
    CheckResult(Verdict given, std::string why) : verdict(given), detail(std::move(why)) {}
    // Failed, or passed with a note, for the finding.
    CheckResult(Verdict given, const Finding& finding)
        : verdict(given),
          detail(finding.text),
          kind(finding.kind),
          request(finding.request),
          sent(finding.sent) {}

    Verdict verdict = Verdict::pass;
    std::string detail;  // why it failed or was skipped; a note when it passed
    // The kind of its fault, or of its first note when it passed (the report
    // tells each kind once), and the request or call that first showed it;
    // nothing when there is none.
    std::optional<Kind> kind;
    std::string request;
    std::string sent;  // the request in full, as in its finding
    // Every other distinct fault it found (a failed check goes on past a
    // fault that leaves the plug-in callable), and its notes besides the
    // one above: each distinct kind and request ID once.
    std::vector<Finding> moreFaults;
    std::vector<Finding> notes;
};

// The most further faults, and notes, a result holds: each distinct one is
// told, up to these.
constexpr std::size_t MOST_FINDINGS = 40;

// The request ID a request or a step names (", ID OnSecondChange)"), or
// nothing: what tells two findings of one kind apart.
std::string_view requestIdIn(std::string_view request);
// Whether the finding's kind and request ID are those of one already found.
bool alreadyFound(const std::vector<Finding>& found, const Finding& finding);

}  // namespace chatterwick::tool
