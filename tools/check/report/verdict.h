#pragma once
// The verdict a host's user can act on: whether the plug-in is safe to
// install, and each distinct kind of fault told once, in plain words, with
// the checks it appeared in and the first request that showed it.

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/finding.h"
#include "tools/common/json_text.h"

namespace chatterwick::tool {

struct CheckedResult {
    std::string_view check;
    CheckResult result;
};

// The text: "Safe to install: ..." and a line for each kind of fault, then
// of note.
std::vector<std::string> verdictLines(const std::vector<CheckedResult>& results,
                                      Language language = Language::english);
// "2 notes", in the language.
std::string notesCounted(std::size_t count, Language language);
// The same as one JSON object.
Json verdictJson(const std::vector<CheckedResult>& results, Language language = Language::english);

}  // namespace chatterwick::tool
