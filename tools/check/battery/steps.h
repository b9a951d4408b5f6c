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
#include "tools/check/battery/battery.h"
#include "tools/check/watch/plugin_under_check.h"

namespace chatterwick::tool::checks {

using hostkit::AnswerRead;
using hostkit::systemConverts;

CheckResult pass(std::string note = {});
// A failure of the kind.
CheckResult fail(Kind kind, std::string why);
// The result with the note added, when it passed and the note says something.
CheckResult passNoting(CheckResult result, const std::string& note);

// The name a Charset line gives the charset, as a request writes it.
std::string nameOf(CharsetIndex charset);
// UTF-8 text (from the command line or this file) in the charset's bytes.
std::string encodedIn(std::string_view text, CharsetIndex charset);
// Bytes that are no text in the charset.
std::string invalidIn(CharsetIndex charset);
// The charsets this system converts, UTF-8 first, and a note naming those it does not.
std::vector<CharsetIndex> convertedCharsets();
std::string unconvertedNote();

// The header lines a request may go without, or have besides ID and the references.
struct OptionalLines {
    bool charset = true;
    bool sender = true;
    bool securityLevel = false;
};

// A request as this host sends it (the kit's composer), and "version".
std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      std::vector<std::string> references = {}, OptionalLines lines = {});
std::string versionRequest(std::string_view charset);
bool asksForVersion(std::string_view request);

// An answer read and judged: its fault, or what harms no host but departs
// from the protocol (each without a request: the caller knows it).
struct Judgement {
    std::optional<Finding> fault;  // nothing for a well-formed answer
    std::optional<Finding> note;
    int status = 0;
    hostkit::Answer answer;
};

// The answer to the request, read and judged: the Charset line names the
// request's charset (or UTF-8 for the version answer). One that names
// another is judged by what it says: bytes that follow the charset it names
// are read right by the host (a note); bytes that do not are a fault.
Judgement judgeAnswer(std::string_view request, std::string_view answer);

enum class Expect { anyStatus, errorStatus };

// Sends the request and judges the answer's form. A fault of form is
// recorded and the check goes on, so that a crash or a hang later in it is
// still found; a note is recorded for strict. Whether the answer was
// well-formed (with an error status when one is expected).
bool askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect,
                   const std::string& context = {});
// The same with any status, giving the answer as read when it was well-formed.
std::optional<hostkit::Answer> askForAnswer(PluginUnderCheck& plugin, std::string_view request,
                                            const std::string& context = {});

// What load or unload returned: the host goes on whatever it is, so 0 is a
// note (a failure at strict).
void noteResult(PluginUnderCheck& plugin, BOOL result, const char* call);
// The host's load: with the plug-in's own folder.
void loadInFolder(PluginUnderCheck& plugin, const char* call = "load");
// unload ends the check: its result noted, and what is still held.
CheckResult unloadEnds(PluginUnderCheck& plugin);

}  // namespace chatterwick::tool::checks
