// The battery of checks. Each plays a few steps through the three exports and
// judges every answer's form; the memory contract is judged around every call
// (plugin_under_check.cpp).

#include "tools/check/battery.h"

#include <array>
#include <random>

#include "protocol/response_writer.h"
#include "tools/check/answer_judgement.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr std::string_view DIRECTORY = "C:\\host\\plugin\\checked\\";

// The name a Charset line gives the charset, as a request writes it.
std::string nameOf(CharsetIndex charset) {
    return encodeUtf8(charsetName(charset));
}

CheckResult pass(std::string note = {}) {
    return {Verdict::pass, std::move(note)};
}
CheckResult fail(std::string why) {
    return {Verdict::fail, std::move(why)};
}
CheckResult skip(std::string why) {
    return {Verdict::skip, std::move(why)};
}

std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      const std::vector<std::string>& references = {}) {
    std::string text = std::string(method) + " PLUGIN/2.0\r\nCharset: " + std::string(charset) +
                       "\r\nSender: chatterwick-host\r\nID: " + std::string(id) + "\r\n";
    for (std::size_t i = 0; i < references.size(); ++i) {
        text += "Reference" + std::to_string(i) + ": " + references[i] + "\r\n";
    }
    return text + "\r\n";
}

std::string versionRequest(std::string_view charset) {
    return requestOf("GET", charset, "version");
}

enum class Expect { anyStatus, errorStatus };

// Sends the request; the empty text when the answer is a block of the form
// the protocol fixes (and an error status when one is expected).
std::string askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect,
                          CharsetRule rule = CharsetRule::requestCharset) {
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        return "request returned no block";
    }
    const AnswerJudgement judgement = judgeAnswer(request, answer.bytes, rule);
    if (!judgement.problem.empty()) {
        return judgement.problem;
    }
    if (expect == Expect::errorStatus && judgement.status < 400) {
        return "status " + std::to_string(judgement.status) +
               " for a request that cannot be answered (expected 4xx or 5xx)";
    }
    return {};
}

std::string expectResult(BOOL result, const char* call) {
    return result == TRUE
               ? std::string()
               : std::string(call) + " returned " + std::to_string(result) +
                     ", not 1 (it reports that the plug-in could not " +
                     (std::string_view(call).ends_with("unload") ? "end" : "start") + ")";
}

// The first non-empty text of the steps, in order.
template <typename... Steps>
CheckResult firstProblem(Steps&&... steps) {
    std::string problem;
    ((problem.empty() ? (void)(problem = steps()) : (void)0), ...);
    return problem.empty() ? pass() : fail(problem);
}

CheckResult unloadEnds(PluginUnderCheck& plugin) {
    const std::string problem = expectResult(plugin.unload(), "unload");
    plugin.checkNothingLeft("unload");
    return problem.empty() ? pass() : fail(problem);
}

// ---- the checks -----------------------------------------------------------

CheckResult exportsExist(PluginUnderCheck& /*plugin*/, std::uint64_t) {
    return pass();  // opening the library found the three exports
}

CheckResult loadWithDirectory(PluginUnderCheck& plugin, std::uint64_t) {
    if (auto problem = expectResult(plugin.load(std::string(DIRECTORY)), "load with a directory");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult loadWithNullBlock(PluginUnderCheck& plugin, std::uint64_t) {
    if (auto problem = expectResult(plugin.load(std::nullopt), "load with a null block");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult requestBlocks(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::string(DIRECTORY));
    if (auto problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus,
                                     CharsetRule::versionAnswer);
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult unloadResult(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    return unloadEnds(plugin);
}

CheckResult versionIn(PluginUnderCheck& plugin, CharsetIndex charset, CharsetRule rule) {
    if (!systemConverts(charset)) {
        return skip("this system has no converter for " + nameOf(charset));
    }
    plugin.load(std::nullopt);
    const std::string request = versionRequest(nameOf(charset));
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        return fail("request returned no block");
    }
    const AnswerJudgement judgement = judgeAnswer(request, answer.bytes, rule);
    if (!judgement.problem.empty()) {
        return fail(judgement.problem +
                    (rule == CharsetRule::requestCharset
                         ? " (the protocol's version answer names UTF-8 whatever the request's "
                           "charset; this strict check asks for the request's)"
                         : ""));
    }
    if (judgement.status != 200) {
        return fail("the version answer has status " + std::to_string(judgement.status) +
                    ", not 200");
    }
    return unloadEnds(plugin);
}

template <CharsetIndex CHARSET>
CheckResult versionInCharset(PluginUnderCheck& plugin, std::uint64_t) {
    return versionIn(plugin, CHARSET, CharsetRule::versionAnswer);
}

CheckResult versionNamesRequestCharset(PluginUnderCheck& plugin, std::uint64_t) {
    for (CharsetIndex charset : {SHIFT_JIS, EUC_JP}) {
        if (CheckResult result = versionIn(plugin, charset, CharsetRule::requestCharset);
            result.verdict != Verdict::pass) {
            return result;
        }
    }
    return pass();
}

CheckResult unknownId(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    return firstProblem(
        [&] {
            return askWellFormed(plugin, requestOf("GET", "UTF-8", "OnChatterwickCheckUnknown"),
                                 Expect::anyStatus);
        },
        [&] {
            return askWellFormed(plugin, requestOf("NOTIFY", "Shift_JIS", "x"), Expect::anyStatus);
        },
        [&] { return unloadEnds(plugin).detail; });
}

CheckResult emptyRequest(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    return firstProblem(
        [&] {
            const std::string problem = askWellFormed(plugin, "", Expect::errorStatus);
            return problem.empty() ? problem : "an empty block: " + problem;
        },
        [&] {
            // A count of 0 in front of a block with bytes: the plug-in reads none
            // of them, so its answer is the one to an empty request.
            const PluginAnswer answer = plugin.request(versionRequest("UTF-8"), 0);
            if (!answer.hasBlock) {
                return std::string("a count of 0: request returned no block");
            }
            const std::string problem = judgeAnswer("", answer.bytes).problem;
            return problem.empty() ? problem
                                   : "a count of 0 before a block of bytes: " + problem +
                                         " (were bytes beyond the count read?)";
        },
        [&] { return unloadEnds(plugin).detail; });
}

struct MalformedRequest {
    const char* what;
    std::string_view bytes;
    bool asksForVersion;
};

constexpr std::array<MalformedRequest, 7> MALFORMED = {{
    {"no protocol on the request line", "GET\r\nCharset: UTF-8\r\nID: version\r\n\r\n", true},
    {"no blank before the protocol", "GETPLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n", false},
    {"an empty first line", "\r\nGET PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n", false},
    {"a method in lower case", "get PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n", false},
    {"an unknown method", "POST PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n", false},
    {"another protocol", "GET HTTP/1.1\r\nCharset: UTF-8\r\nID: x\r\n\r\n", false},
    {"binary bytes", std::string_view("\x00\xff\x01\r\n\x7f\x80", 7), false},
}};

CheckResult malformedRequests(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    for (const MalformedRequest& request : MALFORMED) {
        const std::string problem = askWellFormed(
            plugin, request.bytes, Expect::errorStatus,
            request.asksForVersion ? CharsetRule::versionAnswer : CharsetRule::requestCharset);
        if (!problem.empty()) {
            return fail(std::string(request.what) + ": " + problem);
        }
    }
    return unloadEnds(plugin);
}

// Bytes that are no text in each charset.
constexpr std::array<std::string_view, 4> INVALID_BYTES = {
    "\x81\x20\xa0\xfd",              // Shift_JIS: a lead byte without its trail, unused bytes
    "\x1b$B\x7f\x21\x1b(Z",          // ISO-2022-JP: a byte outside JIS X 0208, an unknown escape
    "\x8e\xff\xa1",                  // EUC-JP: a bad kana, a lone lead byte
    "\xff\xfe\xc0\xaf\xed\xa0\x80",  // UTF-8: never bytes, an overlong, a surrogate
};

CheckResult invalidBytes(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    std::string skipped;
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        const std::string name = nameOf(charset);
        if (!systemConverts(charset)) {
            skipped = name + " not tried: this system has no converter";
            continue;
        }
        const std::string bad(INVALID_BYTES[static_cast<std::size_t>(charset)]);
        const std::string request =
            requestOf("NOTIFY", name, "OnChatterwick" + bad, {bad, "a" + bad + "b"});
        if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
            !problem.empty()) {
            return fail("invalid bytes in " + name + ": " + problem);
        }
    }
    CheckResult result = unloadEnds(plugin);
    if (result.verdict == Verdict::pass) {
        result.detail = skipped;
    }
    return result;
}

CheckResult largeRequest(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    const std::string request =
        requestOf("NOTIFY", "UTF-8", "OnChatterwickCheckLarge", {std::string(4 << 20, 'a')});
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("a request of 4 MB: " + problem);
    }
    return unloadEnds(plugin);
}

CheckResult manyReferences(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    const std::vector<std::string> references(20000, "item");
    const std::string request = requestOf("NOTIFY", "UTF-8", "OnChatterwickCheck", references);
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("20000 references: " + problem);
    }
    return unloadEnds(plugin);
}

CheckResult loadTwice(PluginUnderCheck& plugin, std::uint64_t) {
    return firstProblem(
        [&] { return expectResult(plugin.load(std::nullopt), "the first load"); },
        [&] { return expectResult(plugin.load(std::string(DIRECTORY)), "the second load"); },
        [&] {
            return askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus,
                                 CharsetRule::versionAnswer);
        },
        [&] { return unloadEnds(plugin).detail; });
}

CheckResult unloadTwice(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    return firstProblem([&] { return expectResult(plugin.unload(), "the first unload"); },
                        [&] { return expectResult(plugin.unload(), "the second unload"); },
                        [&] {
                            plugin.checkNothingLeft("unload");
                            return std::string();
                        });
}

// The host never asks while no plug-in is loaded; an answer, if any, still
// keeps the contract and the form.
std::string askWhileUnloaded(PluginUnderCheck& plugin) {
    const std::string request = versionRequest("UTF-8");
    const PluginAnswer answer = plugin.request(request);
    return answer.hasBlock ? judgeAnswer(request, answer.bytes, CharsetRule::versionAnswer).problem
                           : std::string();
}

CheckResult requestBeforeLoad(PluginUnderCheck& plugin, std::uint64_t) {
    return firstProblem([&] { return askWhileUnloaded(plugin); });
}

CheckResult requestAfterUnload(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::nullopt);
    plugin.unload();
    return firstProblem([&] { return askWhileUnloaded(plugin); },
                        [&] {
                            plugin.checkNothingLeft("unload");
                            return std::string();
                        });
}

// A reproducible session of requests the host might send, and some it would not.
CheckResult randomSession(PluginUnderCheck& plugin, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto pick = [&random](std::size_t count) {
        return static_cast<std::size_t>(random() % count);
    };
    constexpr std::array<std::string_view, 8> IDS = {
        "version",           "OnSecondChange",  "OnGhostBoot",       "OnGhostExit",
        "OnGhostInfoUpdate", "installedplugin", "OnSetOriginalText", "OnChatterwickRandom"};
    plugin.load(std::string(DIRECTORY));
    for (int operation = 1; operation <= 200; ++operation) {
        CharsetIndex charset = static_cast<CharsetIndex>(pick(4));
        if (!systemConverts(charset)) {
            charset = UTF_8;
        }
        std::vector<std::string> references(pick(6));
        for (std::string& reference : references) {
            for (std::size_t n = pick(12); n > 0; --n) {
                reference.push_back(pick(4) == 0 ? static_cast<char>(1 + pick(255))
                                                 : static_cast<char>('a' + pick(26)));
            }
            std::erase_if(reference, [](char byte) { return byte == '\r' || byte == '\n'; });
        }
        const std::string_view id = IDS[pick(IDS.size())];
        const std::string request =
            requestOf(pick(2) == 0 ? "GET" : "NOTIFY", nameOf(charset), id, references);
        const std::string problem = askWellFormed(
            plugin, request, Expect::anyStatus,
            id == "version" ? CharsetRule::versionAnswer : CharsetRule::requestCharset);
        if (!problem.empty()) {
            return fail("seed " + std::to_string(seed) + ", operation " +
                        std::to_string(operation) + " (ID " + std::string(id) + "): " + problem);
        }
        if (pick(50) == 0) {
            plugin.load(std::nullopt);
        }
    }
    CheckResult result = unloadEnds(plugin);
    if (result.verdict == Verdict::fail) {
        result.detail = "seed " + std::to_string(seed) + ": " + result.detail;
    }
    return result;
}

CheckResult processDetach(PluginUnderCheck& plugin, std::uint64_t) {
    plugin.load(std::string(DIRECTORY));
    if (std::string problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus,
                                            CharsetRule::versionAnswer);
        !problem.empty()) {
        return fail(problem);
    }
    plugin.detach();
    plugin.checkNothingLeft("process detach");
    return pass();
}

const std::vector<Check> BATTERY = {
    {"exports", CheckLevel::basic, "the library loads and exports load, request and unload",
     exportsExist},
    {"load-directory", CheckLevel::basic,
     "load with a directory block returns 1 and frees the block once", loadWithDirectory},
    {"load-null", CheckLevel::basic, "load with a null block returns 1", loadWithNullBlock},
    {"request-blocks", CheckLevel::basic,
     "a request's block is freed once; the answer is a fixed block of the plug-in with a zero at "
     "index count, in the protocol's form",
     requestBlocks},
    {"unload-result", CheckLevel::basic,
     "unload returns 1 and leaves no block of the plug-in behind", unloadResult},
    {"version-shift_jis", CheckLevel::standard, "\"version\" in Shift_JIS is answered 200",
     versionInCharset<SHIFT_JIS>},
    {"version-iso-2022-jp", CheckLevel::standard, "\"version\" in ISO-2022-JP is answered 200",
     versionInCharset<ISO_2022_JP>},
    {"version-euc-jp", CheckLevel::standard, "\"version\" in EUC-JP is answered 200",
     versionInCharset<EUC_JP>},
    {"version-utf-8", CheckLevel::standard, "\"version\" in UTF-8 is answered 200",
     versionInCharset<UTF_8>},
    {"unknown-id", CheckLevel::standard, "a request with an ID the plug-in does not know",
     unknownId},
    {"empty-request", CheckLevel::standard,
     "an empty block and a count of 0 get a well-formed error answer", emptyRequest},
    {"malformed-requests", CheckLevel::standard,
     "request lines without the protocol or with a bad method get a well-formed error answer",
     malformedRequests},
    {"invalid-bytes", CheckLevel::standard,
     "bytes that are no text in each charset get a well-formed answer in that charset",
     invalidBytes},
    {"large-request", CheckLevel::standard, "a request of 4 MB", largeRequest},
    {"many-references", CheckLevel::standard, "a request with 20000 references", manyReferences},
    {"load-twice", CheckLevel::standard, "load twice without unload, then a request", loadTwice},
    {"unload-twice", CheckLevel::standard, "unload twice returns 1 both times", unloadTwice},
    {"request-before-load", CheckLevel::standard,
     "a request before load: no crash, and an answer (if any) in the protocol's form",
     requestBeforeLoad},
    {"request-after-unload", CheckLevel::standard,
     "a request after unload: no crash, and an answer (if any) in the protocol's form",
     requestAfterUnload},
    {"random-session", CheckLevel::standard,
     "200 random requests from --seed, every answer in the protocol's form", randomSession, true},
    {"process-detach", CheckLevel::standard,
     "the library released without unload ends cleanly through process detach", processDetach},
    {"version-names-request-charset", CheckLevel::strict,
     "the version answer's Charset line names the request's charset (the protocol's version "
     "answer names UTF-8 instead)",
     versionNamesRequestCharset},
};

}  // namespace

std::optional<CheckLevel> levelNamed(std::string_view name) {
    for (CheckLevel level : {CheckLevel::basic, CheckLevel::standard, CheckLevel::strict}) {
        if (nameOfLevel(level) == name) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view nameOfLevel(CheckLevel level) {
    switch (level) {
        case CheckLevel::basic:
            return "basic";
        case CheckLevel::standard:
            return "standard";
        case CheckLevel::strict:
            break;
    }
    return "strict";
}

const std::vector<Check>& battery() {
    return BATTERY;
}

const Check* checkNamed(std::string_view name) {
    for (const Check& check : BATTERY) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin, std::uint64_t seed) {
    if (const std::string error = plugin.open(); !error.empty()) {
        return fail(error);
    }
    CheckResult result = check.run(plugin, seed);
    if (const std::string fault = plugin.firstFault(); !fault.empty()) {
        return fail(fault);
    }
    if (result.verdict == Verdict::pass && !plugin.unwatchedBecause().empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") +
                         std::string("memory contract not watched: ") + plugin.unwatchedBecause();
    }
    return result;
}

}  // namespace chatterwick::tool
