// The verdicts' names.

#include "tools/check/report/finding.h"

namespace chatterwick::tool {

std::string_view nameOfVerdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return "pass";
        case Verdict::fail:
            return "fail";
        case Verdict::skip:
            break;
    }
    return "skip";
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
