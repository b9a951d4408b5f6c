// The verdicts' names.

#include "tools/check/report/finding.h"

#include <algorithm>

namespace chatterwick::tool {

std::string_view nameOfVerdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return "pass";
        case Verdict::fail:
            return "fail";
        // Skip leaves the switch for the return below, which gives the function a return on each
        // path; a value outside the enumeration would read as "skip" too.
        case Verdict::skip:
            break;
    }
    return "skip";
}

std::string_view requestIdIn(std::string_view request) {
    constexpr std::string_view ID = ", ID ";
    // The last ", ID " counts: "request (GET, ID OnBoot) at step 3" gives "OnBoot". When no
    // closing character follows, the rest of the text is the ID.
    const std::size_t at = request.rfind(ID);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view id = request.substr(at + ID.size());
    return id.substr(0, id.find_first_of(")\r\n"));
}

bool alreadyFound(const std::vector<Finding>& found, const Finding& finding) {
    return std::any_of(found.begin(), found.end(), [&finding](const Finding& one) {
        // Two findings that name no ID compare as equal here, so their kind alone decides.
        return one.kind == finding.kind && requestIdIn(one.request) == requestIdIn(finding.request);
    });
}

std::optional<Verdict> verdictNamed(std::string_view name) {
    for (Verdict verdict : {Verdict::pass, Verdict::fail, Verdict::skip}) {
        if (nameOfVerdict(verdict) == name) {
            return verdict;
        }
    }
    return std::nullopt;
}

}  // namespace chatterwick::tool
