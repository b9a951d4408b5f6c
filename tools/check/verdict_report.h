#pragma once
// The verdict a host's user can act on: whether the plug-in is safe to
// install, and each distinct kind of fault told once, in plain words, with
// the checks it appeared in and the first request that showed it.

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/battery.h"
#include "tools/check/library_ids.h"
#include "tools/common/json_text.h"

namespace chatterwick::tool {

struct CheckedResult {
    std::string_view check;
    CheckResult result;
};

// The text: "Safe to install: ..." and a line for each kind of fault, then
// of note.
std::vector<std::string> verdictLines(const std::vector<CheckedResult>& results);
// The same as one JSON object.
Json verdictJson(const std::vector<CheckedResult>& results);

// The plug-in's own request IDs the checks sent: those given with --id and
// those found in its library, and where they were found.
struct OwnIds {
    std::vector<std::string> given;
    FoundIds found;
};

// The IDs as the checks take them: the given ones first, each once.
std::vector<std::string> idsToSend(const OwnIds& ids);
// The line under the findings that says which IDs were tried, or that the
// plug-in's own requests were not.
std::string ownIdsLine(const OwnIds& ids);
Json ownIdsJson(const OwnIds& ids);
// Why a check that sends the plug-in's own requests is not run.
constexpr std::string_view NO_OWN_IDS =
    "its own requests were not tried: no request IDs were found in the library, and none was "
    "given with --id";

}  // namespace chatterwick::tool
