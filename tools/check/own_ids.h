#pragma once
// The plug-in's own request IDs the checks send: those given with --id and
// those found in its library, and how the report tells them.

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/report/kinds.h"
#include "tools/check/watch/library_ids.h"
#include "tools/common/json_text.h"

namespace chatterwick::tool {

struct OwnIds {
    std::vector<std::string> given;
    FoundIds found;
};

// The IDs as the checks take them: the given ones first, each once.
std::vector<std::string> idsToSend(const OwnIds& ids);
// The line under the findings that says which IDs were tried, or that the
// plug-in's own requests were not.
std::string ownIdsLine(const OwnIds& ids, Language language);
Json ownIdsJson(const OwnIds& ids);
// Why a check that sends the plug-in's own requests is not run.
constexpr std::string_view NO_OWN_IDS =
    "its own requests were not tried: no request IDs were found in the library, and none was "
    "given with --id";

}  // namespace chatterwick::tool
