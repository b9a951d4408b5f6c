#pragma once
// The steps the checks are made of: requests as this host sends them, an
// answer judged on the protocol's terms, the results of a check, and the
// charsets this system converts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/answer_reader.h"
#include "protocol/charset.h"
#include "tools/check/battery.h"
#include "tools/check/plugin_under_check.h"

namespace chatterwick::tool::checks {

using hostkit::AnswerRead;
using hostkit::systemConverts;

// The directory that load's block names.
inline constexpr std::string_view DIRECTORY = "C:\\host\\plugin\\checked\\";

CheckResult pass(std::string note = {});
CheckResult fail(std::string why);
CheckResult skip(std::string why);
// The result with the note added, when it passed and the note says something.
CheckResult passNoting(CheckResult result, const std::string& note);

// The first non-empty text of the steps, in order.
template <typename... Steps>
CheckResult firstProblem(Steps&&... steps) {
    std::string problem;
    ((problem.empty() ? (void)(problem = steps()) : (void)0), ...);
    return problem.empty() ? pass() : fail(problem);
}

// The name a Charset line gives the charset, as a request writes it.
std::string nameOf(CharsetIndex charset);
// UTF-8 text (from the command line or this file) in the charset's bytes.
std::string encodedIn(std::string_view text, CharsetIndex charset);
// Bytes that are no text in the charset.
std::string invalidIn(CharsetIndex charset);
// The charsets this system converts, UTF-8 first, and a note naming those it does not.
std::vector<CharsetIndex> convertedCharsets();
std::string unconvertedNote();

// A request as this host sends it (the kit's composer), and "version".
std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      std::vector<std::string> references = {});
std::string versionRequest(std::string_view charset);
bool asksForVersion(std::string_view request);

// The answer to the request, read and judged: the Charset line must name
// the request's charset (or UTF-8 for the version answer).
AnswerRead judgeAnswer(std::string_view request, std::string_view answer);

enum class Expect { anyStatus, errorStatus };

// Sends the request; the empty text when the answer is a block of the form
// the protocol fixes (and an error status when one is expected).
std::string askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect);

// The empty text when load or unload returned 1, else what it means.
std::string expectResult(BOOL result, const char* call);
// unload ends the check: it must return 1, and what is still held is noted.
CheckResult unloadEnds(PluginUnderCheck& plugin);

}  // namespace chatterwick::tool::checks
