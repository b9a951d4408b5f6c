#pragma once
// The lines a child tells its parent on the channel, written and read here
// alone. Every line begins with the run's token and one word:
//   TOKEN step WHERE [SENT]               before each export call ("in request
//                                         at step 3 (...)"), with the request
//                                         in full before a request
//   TOKEN unopenable                      the library cannot be opened
//   TOKEN finding ROLE KIND TEXT REQUEST  before the result, each of its
//                                         further faults (ROLE "fault") and
//                                         notes ("note")
//   TOKEN result VERDICT DETAIL KIND REQUEST SENT   last: the check's result
// WHERE, DETAIL, REQUEST and SENT go as hex digits, so that no byte of theirs can
// end a line or a word, and "-" when empty; KIND is the kind's name, "-" for
// none. A line is the child's only when it holds the token: whatever comes
// before the token (bytes that someone else wrote to the channel without an
// end of line) is left aside.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/check/child/process.h"
#include "tools/check/report/finding.h"
#include "tools/common/fixed_text.h"

namespace chatterwick::tool {

struct StepTold {
    std::optional<std::string> where;  // nothing when its digits were no hex
    std::string sent;                  // empty when none came
};
struct UnopenableTold {};
struct ResultTold {
    std::optional<CheckResult> result;  // nothing when a field of it was unreadable
};
struct FindingTold {
    bool fault = true;
    std::optional<Finding> finding;  // nothing when a field of it was unreadable
};
using ChildLine = std::variant<StepTold, UnopenableTold, ResultTold, FindingTold>;

// The lines, without their end of line.
std::string stepLine(std::string_view token, std::string_view where, std::string_view sent = {});
std::string unopenableLine(std::string_view token);
std::string resultLine(std::string_view token, const CheckResult& result);
// Its text and request cut to what a line holds.
std::string findingLine(std::string_view token, const Finding& finding, bool fault);

// "TOKEN step WHERE" and its end of line, from the handler of an access
// fault: in fixed storage, as the handler may not allocate.
using HandlerLine = FixedText<CHANNEL_LINE_LIMIT>;
void stepLineInHandler(HandlerLine& line, std::string_view token, std::string_view where);

// What a line of the channel told, as its parent hears it; nothing when it is not the child's (no
// token, or no word the child writes after it).
std::optional<ChildLine> readChannelLine(std::string_view line, std::string_view token);

}  // namespace chatterwick::tool
