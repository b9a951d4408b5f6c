#pragma once
// The lines of a run as it goes, as text or as JSON lines: one for each
// check (under --verbose and --json), a note that holds for every check,
// and the count of results last (the verdict's lines are verdict.h's).

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/verdict.h"

namespace chatterwick::tool {

void reportCheck(std::string_view check, const CheckResult& result, bool json, std::ostream& out);
void reportNote(const std::string& note, bool json, std::ostream& out);
// The count in the language (the JSON's names are the same in every one).
void reportSummary(const std::vector<CheckedResult>& results, bool json, std::ostream& out,
                   Language language = Language::english);

std::ptrdiff_t countOf(const std::vector<CheckedResult>& results, Verdict verdict);

}  // namespace chatterwick::tool
