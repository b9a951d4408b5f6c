#pragma once
// Whether an answer has the form PLUGIN/2.0 fixes: a status line
// "PLUGIN/2.0 NNN Reason" with a known code and its phrase, lines ended by
// CR LF, a Charset line naming the charset the answer is in, the closing
// empty line, and text that decodes in that charset.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/charset.h"

namespace chatterwick::tool {

struct AnswerJudgement {
    std::string problem;  // empty for a well-formed answer
    // What harms no host but departs from the protocol: a Charset line that
    // names another charset than the request's, for bytes that follow it.
    std::string note;
    int status = 0;
};

enum class CharsetRule {
    requestCharset,  // the Charset line names the request's charset
    versionAnswer,   // ... or UTF-8, which the version answer names whatever the request's
};

AnswerJudgement judgeAnswer(std::string_view requestBytes, std::string_view answerBytes,
                            CharsetRule rule = CharsetRule::requestCharset);

// The text of an answer's bytes in the charset, or nullopt when they do not
// follow its rules.
std::optional<std::u16string> answerText(std::string_view answerBytes, CharsetIndex charset);

// Whether this system converts the charset's code page at all (Wine lacks
// code page 50220, ISO-2022-JP).
bool systemConverts(CharsetIndex charset);

}  // namespace chatterwick::tool
