// The battery of checks. Each plays a few steps through the three exports and
// judges every answer's form; the memory contract is judged around every call
// (plugin_under_check.cpp).

#include "tools/check/battery.h"

#include <algorithm>
#include <array>
#include <random>

#include "hostkit/answer_reader.h"
#include "hostkit/request_text.h"
#include "protocol/text_conversion.h"
#include "tools/common/answer_words.h"
#include "tools/common/session.h"
#include "tools/common/utf8.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

constexpr std::string_view DIRECTORY = "C:\\host\\plugin\\checked\\";

using hostkit::AnswerRead;
using hostkit::systemConverts;

// The name a Charset line gives the charset, as a request writes it.
std::string nameOf(CharsetIndex charset) {
    return hostkit::charsetLabel(charset);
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

// A request as this host sends it.
std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      std::vector<std::string> references = {}) {
    return hostkit::composeRequest({.method = std::string(method),
                                    .charset = std::string(charset),
                                    .sender = "chatterwick-host",
                                    .id = std::string(id),
                                    .references = std::move(references)});
}

std::string versionRequest(std::string_view charset) {
    return requestOf("GET", charset, "version");
}

bool asksForVersion(std::string_view request) {
    return request.find("\nID: version\r\n") != std::string_view::npos;
}

// UTF-8 text (from the command line or this file) in the charset's bytes.
std::string encodedIn(std::string_view text, CharsetIndex charset) {
    if (charset == UTF_8) {
        return std::string(text);
    }
    const auto units = decodeUtf8(text);
    return units ? encodeText(*units, encodeCodePage(charset)) : std::string(text);
}

// The answer to the request, read and judged: the Charset line must name
// the request's charset (or UTF-8 for the version answer).
AnswerRead judgeAnswer(std::string_view request, std::string_view answer) {
    return hostkit::readAnswer(answer, {detectCharset(request), asksForVersion(request)});
}

enum class Expect { anyStatus, errorStatus };

// Sends the request; the empty text when the answer is a block of the form
// the protocol fixes (and an error status when one is expected).
std::string askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect) {
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        return "request returned no block";
    }
    const AnswerRead read = judgeAnswer(request, answer.bytes);
    if (read.fault) {
        return wordsFor(*read.fault);
    }
    if (expect == Expect::errorStatus && *read.answer.status < 400) {
        return "status " + std::to_string(*read.answer.status) +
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

// The charsets this system converts, UTF-8 first.
std::vector<CharsetIndex> convertedCharsets() {
    std::vector<CharsetIndex> charsets;
    for (CharsetIndex charset : {UTF_8, SHIFT_JIS, ISO_2022_JP, EUC_JP}) {
        if (systemConverts(charset)) {
            charsets.push_back(charset);
        }
    }
    return charsets;
}

std::string unconvertedNote() {
    std::string note;
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (!systemConverts(charset)) {
            note += (note.empty() ? "" : ", ") + nameOf(charset);
        }
    }
    return note.empty() ? note : note + " not tried: this system has no converter";
}

CheckResult passNoting(CheckResult result, const std::string& note) {
    if (result.verdict == Verdict::pass && !note.empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") + note;
    }
    return result;
}

// ---- the checks -----------------------------------------------------------

CheckResult exportsExist(PluginUnderCheck& /*plugin*/, const CheckInput&) {
    return pass();  // opening the library found the three exports
}

CheckResult loadWithDirectory(PluginUnderCheck& plugin, const CheckInput&) {
    if (auto problem = expectResult(plugin.load(std::string(DIRECTORY)), "load with a directory");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult loadWithNullBlock(PluginUnderCheck& plugin, const CheckInput&) {
    if (auto problem = expectResult(plugin.load(std::nullopt), "load with a null block");
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult requestBlocks(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::string(DIRECTORY));
    if (auto problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
        !problem.empty()) {
        return fail(problem);
    }
    return unloadEnds(plugin);
}

CheckResult unloadResult(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    return unloadEnds(plugin);
}

template <CharsetIndex CHARSET>
CheckResult versionInCharset(PluginUnderCheck& plugin, const CheckInput&) {
    if (!systemConverts(CHARSET)) {
        return skip("this system has no converter for " + nameOf(CHARSET));
    }
    plugin.load(std::nullopt);
    const std::string request = versionRequest(nameOf(CHARSET));
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        return fail("request returned no block");
    }
    const AnswerRead read = judgeAnswer(request, answer.bytes);
    if (read.fault) {
        return fail(wordsFor(*read.fault));
    }
    if (read.answer.status != 200) {
        return fail("the version answer has status " + std::to_string(*read.answer.status) +
                    ", not 200");
    }
    return unloadEnds(plugin);
}

CheckResult unknownId(PluginUnderCheck& plugin, const CheckInput&) {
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

// An empty block, and a count of 0 in front of a block with bytes: the
// plug-in reads none of them, so its answer is the one to an empty request.
CheckResult emptyRequests(PluginUnderCheck& plugin, Expect expect) {
    plugin.load(std::nullopt);
    return firstProblem(
        [&] {
            const std::string problem = askWellFormed(plugin, "", expect);
            return problem.empty() ? problem : "an empty block: " + problem;
        },
        [&] {
            const PluginAnswer answer = plugin.request(versionRequest("UTF-8"), 0);
            if (!answer.hasBlock) {
                return std::string("a count of 0: request returned no block");
            }
            const AnswerRead read = hostkit::readAnswer(answer.bytes, {SHIFT_JIS});
            std::string problem = read.fault ? wordsFor(*read.fault) : std::string();
            if (problem.empty() && expect == Expect::errorStatus && *read.answer.status < 400) {
                problem = "status " + std::to_string(*read.answer.status) +
                          " for a request that cannot be answered (expected 4xx or 5xx)";
            }
            return problem.empty() ? problem
                                   : "a count of 0 before a block of bytes: " + problem +
                                         " (were bytes beyond the count read?)";
        },
        [&] { return unloadEnds(plugin).detail; });
}

CheckResult emptyRequest(PluginUnderCheck& plugin, const CheckInput&) {
    return emptyRequests(plugin, Expect::anyStatus);
}

struct MalformedRequest {
    const char* what;
    std::string bytes;
};

// Request lines the protocol does not have, each before the headers of a request.
std::vector<MalformedRequest> malformedRequestTable() {
    using hostkit::composeRequest;
    return {
        {"no protocol on the request line",
         composeRequest({.charset = "UTF-8", .id = "version", .requestLine = "GET"})},
        {"no blank before the protocol",
         composeRequest({.charset = "UTF-8", .id = "x", .requestLine = "GETPLUGIN/2.0"})},
        {"an empty first line",
         composeRequest(
             {.extraLines = {"GET PLUGIN/2.0", "Charset: UTF-8", "ID: x"}, .requestLine = ""})},
        {"a method in lower case",
         composeRequest({.method = "get", .charset = "UTF-8", .id = "x"})},
        {"an unknown method", composeRequest({.method = "POST", .charset = "UTF-8", .id = "x"})},
        {"another protocol",
         composeRequest({.charset = "UTF-8", .id = "x", .requestLine = "GET HTTP/1.1"})},
        {"binary bytes", composeRequest({.requestLine = std::string("\x00\xff\x01", 3),
                                         .closingLine = false,
                                         .trailingBytes = "\x7f\x80"})},
    };
}

CheckResult malformedRequests(PluginUnderCheck& plugin, Expect expect) {
    plugin.load(std::nullopt);
    for (const MalformedRequest& request : malformedRequestTable()) {
        if (const std::string problem = askWellFormed(plugin, request.bytes, expect);
            !problem.empty()) {
            return fail(std::string(request.what) + ": " + problem);
        }
    }
    return unloadEnds(plugin);
}

CheckResult malformedAnswered(PluginUnderCheck& plugin, const CheckInput&) {
    return malformedRequests(plugin, Expect::anyStatus);
}

CheckResult malformedRefused(PluginUnderCheck& plugin, const CheckInput&) {
    CheckResult result = emptyRequests(plugin, Expect::errorStatus);
    return result.verdict == Verdict::pass ? malformedRequests(plugin, Expect::errorStatus)
                                           : result;
}

// Bytes that are no text in each charset.
constexpr std::array<std::string_view, 4> INVALID_BYTES = {
    "\x81\x20\xa0\xfd",              // Shift_JIS: a lead byte without its trail, unused bytes
    "\x1b$B\x7f\x21\x1b(Z",          // ISO-2022-JP: a byte outside JIS X 0208, an unknown escape
    "\x8e\xff\xa1",                  // EUC-JP: a bad kana, a lone lead byte
    "\xff\xfe\xc0\xaf\xed\xa0\x80",  // UTF-8: never bytes, an overlong, a surrogate
};

std::string invalidIn(CharsetIndex charset) {
    return std::string(INVALID_BYTES[static_cast<std::size_t>(charset)]);
}

CheckResult invalidBytes(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string name = nameOf(charset);
        const std::string bad = invalidIn(charset);
        const std::string request =
            requestOf("NOTIFY", name, "OnChatterwick" + bad, {bad, "a" + bad + "b"});
        if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
            !problem.empty()) {
            return fail("invalid bytes in " + name + ": " + problem);
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

CheckResult largeRequest(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    const std::string request =
        requestOf("NOTIFY", "UTF-8", "OnChatterwickCheckLarge", {std::string(4 << 20, 'a')});
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("a request of 4 MB: " + problem);
    }
    return unloadEnds(plugin);
}

CheckResult manyReferences(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    const std::vector<std::string> references(20000, "item");
    const std::string request = requestOf("NOTIFY", "UTF-8", "OnChatterwickCheck", references);
    if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
        !problem.empty()) {
        return fail("20000 references: " + problem);
    }
    return unloadEnds(plugin);
}

CheckResult loadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    return firstProblem(
        [&] { return expectResult(plugin.load(std::nullopt), "the first load"); },
        [&] { return expectResult(plugin.load(std::string(DIRECTORY)), "the second load"); },
        [&] { return askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus); },
        [&] { return unloadEnds(plugin).detail; });
}

CheckResult unloadTwice(PluginUnderCheck& plugin, const CheckInput&) {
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
    const auto fault = answer.hasBlock ? judgeAnswer(request, answer.bytes).fault : std::nullopt;
    return fault ? wordsFor(*fault) : std::string();
}

CheckResult requestBeforeLoad(PluginUnderCheck& plugin, const CheckInput&) {
    return firstProblem([&] { return askWhileUnloaded(plugin); });
}

CheckResult requestAfterUnload(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    plugin.unload();
    return firstProblem([&] { return askWhileUnloaded(plugin); },
                        [&] {
                            plugin.checkNothingLeft("unload");
                            return std::string();
                        });
}

// The IDs of this host's own requests, which every plug-in is sent.
constexpr std::array<std::string_view, 8> HOST_IDS = {
    "version",           "OnSecondChange",  "OnGhostBoot",       "OnGhostExit",
    "OnGhostInfoUpdate", "installedplugin", "OnSetOriginalText", "OnChatterwickRandom"};

// Requests in the session; after the first ones, what the plug-in holds may
// not grow by a block every few requests.
constexpr int SESSION_REQUESTS = 1000;
constexpr int SETTLED_AFTER = 200;
constexpr std::size_t GROWTH_BLOCKS = (SESSION_REQUESTS - SETTLED_AFTER) / 10;

// A reproducible session of requests the host might send, and some it would
// not, long enough to meet a fault that comes every few hundred requests.
CheckResult randomSession(PluginUnderCheck& plugin, const CheckInput& input) {
    std::mt19937_64 random(input.seed);
    const auto pick = [&random](std::size_t count) {
        return static_cast<std::size_t>(random() % count);
    };
    std::vector<std::string> ids(HOST_IDS.begin(), HOST_IDS.end());
    ids.insert(ids.end(), input.ids.begin(), input.ids.end());
    const std::vector<CharsetIndex> charsets = convertedCharsets();
    const auto failure = [&input](const std::string& why) {
        return fail("seed " + std::to_string(input.seed) + ", " + why);
    };
    plugin.load(std::string(DIRECTORY));
    std::size_t settledBlocks = 0;
    std::size_t settledBytes = 0;
    for (int operation = 1; operation <= SESSION_REQUESTS; ++operation) {
        const CharsetIndex charset = charsets[pick(charsets.size())];
        std::vector<std::string> references(pick(6));
        for (std::string& reference : references) {
            for (std::size_t n = pick(12); n > 0; --n) {
                reference.push_back(pick(4) == 0 ? static_cast<char>(1 + pick(255))
                                                 : static_cast<char>('a' + pick(26)));
            }
            std::erase_if(reference, [](char byte) { return byte == '\r' || byte == '\n'; });
        }
        const std::string& id = ids[pick(ids.size())];
        const std::string request = requestOf(pick(2) == 0 ? "GET" : "NOTIFY", nameOf(charset),
                                              encodedIn(id, charset), references);
        if (const std::string problem = askWellFormed(plugin, request, Expect::anyStatus);
            !problem.empty()) {
            return failure("operation " + std::to_string(operation) + " (ID " + id +
                           "): " + problem);
        }
        if (pick(50) == 0) {
            plugin.load(std::nullopt);
        }
        if (operation == SETTLED_AFTER) {
            settledBlocks = plugin.blocksHeld();
            settledBytes = plugin.bytesHeld();
        }
    }
    if (plugin.watching() && plugin.blocksHeld() >= settledBlocks + GROWTH_BLOCKS) {
        return failure("the plug-in holds " + std::to_string(plugin.blocksHeld() - settledBlocks) +
                       " more block(s) of " + std::to_string(plugin.bytesHeld() - settledBytes) +
                       " bytes after request " + std::to_string(SESSION_REQUESTS) +
                       " than after request " + std::to_string(SETTLED_AFTER) +
                       ": blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    CheckResult result = unloadEnds(plugin);
    if (result.verdict == Verdict::fail) {
        result.detail = "seed " + std::to_string(input.seed) + ": " + result.detail;
    }
    return result;
}

// The references a plug-in's own ID is sent with: none, those of a typical
// host event, and hostile ones.
std::vector<std::pair<std::string, std::vector<std::string>>> referenceSets(CharsetIndex charset) {
    const std::string bad = invalidIn(charset);
    return {
        {"no references", {}},
        {"typical references", {"0", "Emily", "shell", encodedIn("みどり", charset), "default"}},
        {"a reference of 100000 bytes", {std::string(100000, 'a')}},
        {"2000 references", std::vector<std::string>(2000, "x")},
        {"separators in references",
         {"a\x01"
          "b\x01",
          "\x01", "", "Reference0: z", "a\tb: c"}},
        {"bytes that are no text", {bad, "a" + bad + "b"}},
    };
}

CheckResult ownIds(PluginUnderCheck& plugin, const CheckInput& input) {
    if (input.ids.empty()) {
        return skip("no --id was given");
    }
    plugin.load(std::string(DIRECTORY));
    for (const std::string& id : input.ids) {
        for (const char* method : {"GET", "NOTIFY"}) {
            for (CharsetIndex charset : convertedCharsets()) {
                for (const auto& [what, references] : referenceSets(charset)) {
                    const std::string request =
                        requestOf(method, nameOf(charset), encodedIn(id, charset), references);
                    if (const std::string problem =
                            askWellFormed(plugin, request, Expect::anyStatus);
                        !problem.empty()) {
                        return fail(std::string(method) + " " + id + " in " + nameOf(charset) +
                                    " with " + what + ": " + problem);
                    }
                }
            }
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

// The lines of the answer's text with its Charset line's value left out:
// what the same request must get in every charset.
using Lines = std::vector<std::u16string>;

std::optional<Lines> comparableLines(const std::string& request, const PluginAnswer& answer) {
    if (!answer.hasBlock) {
        return std::nullopt;
    }
    const AnswerRead read = judgeAnswer(request, answer.bytes);
    const auto text =
        read.fault ? std::nullopt : hostkit::textIn(answer.bytes, read.answer.charset);
    if (!text) {
        return std::nullopt;  // the other checks judge its form
    }
    Lines lines = splitLines(*text);
    const auto charsetLine = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.starts_with(u"Charset: ");
    });
    if (charsetLine != lines.end()) {
        charsetLine->resize(9);
    }
    return lines;
}

// The first lines in which two answers differ.
std::pair<std::u16string, std::u16string> firstDifference(const Lines& one, const Lines& other) {
    const auto lineOf = [](const Lines& lines, std::size_t i) {
        return i < lines.size() ? lines[i] : std::u16string();
    };
    std::size_t i = 0;
    while (i + 1 < std::max(one.size(), other.size()) && lineOf(one, i) == lineOf(other, i)) {
        ++i;
    }
    return {lineOf(one, i), lineOf(other, i)};
}

// The same request in each charset, each time after a fresh load with no
// request before it, must get the same text; an answer that differs from
// itself when asked again (a counter, a clock) is not compared.
CheckResult charsetAgreement(PluginUnderCheck& plugin, const CheckInput& input) {
    struct Probe {
        std::string method;
        std::string id;
        std::vector<std::string> references;  // UTF-8
    };
    std::vector<Probe> probes = {{"GET", "version", {}},
                                 {"GET", "OnChatterwickCheckUnknown", {"みどり"}}};
    for (const std::string& id : input.ids) {
        for (const char* method : {"GET", "NOTIFY"}) {
            probes.push_back({method, id, {"0", "みどり", "shell", "みどり", "default"}});
        }
    }
    const auto answerIn = [&plugin](const Probe& probe, CharsetIndex charset) {
        std::vector<std::string> references;
        for (const std::string& reference : probe.references) {
            references.push_back(encodedIn(reference, charset));
        }
        const std::string request =
            requestOf(probe.method, nameOf(charset), encodedIn(probe.id, charset), references);
        plugin.load(std::nullopt);
        const auto text = comparableLines(request, plugin.request(request));
        plugin.unload();
        return text;
    };
    std::string notes;
    for (const Probe& probe : probes) {
        const std::string asked = probe.method + " " + probe.id;
        const auto reference = answerIn(probe, UTF_8);
        if (!reference) {
            continue;
        }
        if (answerIn(probe, UTF_8) != reference) {
            notes += (notes.empty() ? "" : "; ") + asked + " differs from itself: not compared";
            continue;
        }
        for (CharsetIndex charset : convertedCharsets()) {
            const auto text = charset == UTF_8 ? reference : answerIn(probe, charset);
            if (!text || *text == *reference || answerIn(probe, charset) != text) {
                continue;
            }
            const auto [line, other] = firstDifference(*text, *reference);
            return fail(asked + " in " + nameOf(charset) + " is answered \"" + encodeUtf8(line) +
                        "\" where in UTF-8 it is \"" + encodeUtf8(other) +
                        "\": not the same text (bytes of another charset under this Charset "
                        "line?)");
        }
    }
    plugin.checkNothingLeft("unload");
    return passNoting(pass(), notes.empty() ? unconvertedNote() : notes);
}

// Load, requests and unload, again and again: what the plug-in still holds
// after unload may stay (until process detach), but may not grow each time.
CheckResult repeatedCycles(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int CYCLES = 6;
    std::vector<std::size_t> held;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        if (auto problem = expectResult(plugin.load(std::string(DIRECTORY)), "load");
            !problem.empty()) {
            return fail("cycle " + std::to_string(cycle) + ": " + problem);
        }
        std::vector<std::string> ids = {"version", "OnSecondChange", "OnChatterwickCheck"};
        ids.insert(ids.end(), input.ids.begin(), input.ids.end());
        for (const std::string& id : ids) {
            for (const char* method : {"GET", "NOTIFY"}) {
                if (const std::string problem = askWellFormed(
                        plugin, requestOf(method, "UTF-8", id, {"0", "x"}), Expect::anyStatus);
                    !problem.empty()) {
                    return fail("cycle " + std::to_string(cycle) + ", " + method + " " + id + ": " +
                                problem);
                }
            }
        }
        if (auto problem = expectResult(plugin.unload(), "unload"); !problem.empty()) {
            return fail("cycle " + std::to_string(cycle) + ": " + problem);
        }
        held.push_back(plugin.bytesHeld());
    }
    bool grows = true;
    for (int cycle = 2; cycle < CYCLES; ++cycle) {
        grows = grows && held[cycle] > held[cycle - 1];
    }
    if (plugin.watching() && grows) {
        return fail("the plug-in holds more after every load and unload (" +
                    std::to_string(held[1]) + " bytes after cycle 2, " +
                    std::to_string(held[CYCLES - 1]) + " after cycle " + std::to_string(CYCLES) +
                    "): blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    plugin.checkNothingLeft("unload");
    return pass();
}

// Every request of the session file, in order, judged like every other answer.
CheckResult sessionSteps(PluginUnderCheck& plugin, const CheckInput& input) {
    if (input.sessionFile.empty()) {
        return skip("no --session was given");
    }
    const SessionFileText file = readSessionFile(input.sessionFile);
    if (!file.text) {
        return fail("cannot read the session file " + input.sessionFile + ": " + file.error);
    }
    const ParsedSession session = parseSession(*file.text);
    if (session.error) {
        return fail(input.sessionFile + ":" + std::to_string(session.error->line) + ": " +
                    session.error->message);
    }
    bool loaded = false;
    for (const Step& step : session.steps) {
        const std::string at = input.sessionFile + ":" + std::to_string(step.line) + ": ";
        if (!plugin.library().isOpen()) {
            if (const std::string error = plugin.open(); !error.empty()) {
                return fail(at + error);
            }
        }
        switch (step.kind) {
            case StepKind::Load:
                plugin.load(step.directory);
                loaded = true;
                break;
            case StepKind::Request:
                if (const std::string problem =
                        askWellFormed(plugin, step.request.bytes, Expect::anyStatus);
                    !problem.empty()) {
                    return fail(at + problem);
                }
                break;
            case StepKind::Unload:
                plugin.unload();
                loaded = false;
                break;
            case StepKind::Detach:
                plugin.detach();
                loaded = false;
                break;
            case StepKind::Open:
            case StepKind::Close:
                break;  // the check opens no messenger window
        }
    }
    if (loaded) {
        plugin.unload();
    }
    plugin.checkNothingLeft("the session");
    return pass();
}

CheckResult processDetach(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::string(DIRECTORY));
    if (std::string problem = askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
        !problem.empty()) {
        return fail(problem);
    }
    plugin.detach();
    plugin.checkNothingLeft("process detach");
    return pass();
}

// The version answer as the protocol writes it: status 200, a Charset line
// that names UTF-8 whatever the request's charset, and a Value line.
CheckResult versionAnswerForm(PluginUnderCheck& plugin, const CheckInput&) {
    plugin.load(std::nullopt);
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string request = versionRequest(nameOf(charset));
        const PluginAnswer answer = plugin.request(request);
        const std::string in = "the version answer in " + nameOf(charset);
        if (!answer.hasBlock) {
            return fail(in + ": request returned no block");
        }
        const AnswerRead read = judgeAnswer(request, answer.bytes);
        if (read.fault) {
            return fail(in + ": " + wordsFor(*read.fault));
        }
        if (read.answer.header(u"Charset") != u"UTF-8") {
            return fail(in +
                        " does not name UTF-8 in its Charset line, as the protocol's "
                        "version answer does whatever the request's charset");
        }
        if (!read.answer.header(u"Value")) {
            return fail(in + " has no Value line with the plug-in's version");
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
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
    {"unload-result", CheckLevel::basic, "unload returns 1", unloadResult},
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
     "an empty block and a count of 0 get a well-formed answer", emptyRequest},
    {"malformed-requests", CheckLevel::standard,
     "request lines without the protocol or with a bad method get a well-formed answer",
     malformedAnswered},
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
     "1000 random requests from --seed (the --id IDs among them), every answer in the "
     "protocol's form, and no blocks held ever more",
     randomSession, Needs::nothing, true},
    {"own-ids", CheckLevel::standard,
     "each --id as GET and NOTIFY in every charset, with no, typical and hostile references",
     ownIds, Needs::ids},
    {"charset-agreement", CheckLevel::standard,
     "the same request, after the same history, gets the same text in every charset",
     charsetAgreement},
    {"repeated-cycles", CheckLevel::standard,
     "load, requests and unload six times: what the plug-in holds does not grow every time",
     repeatedCycles},
    {"session", CheckLevel::standard,
     "the --session file played step by step, every answer in the protocol's form", sessionSteps,
     Needs::session},
    {"process-detach", CheckLevel::standard,
     "the library released without unload ends cleanly through process detach", processDetach},
    {"malformed-refused", CheckLevel::strict,
     "an empty block, a count of 0 and malformed request lines are answered 4xx or 5xx",
     malformedRefused},
    {"version-answer-form", CheckLevel::strict,
     "the version answer in every charset names UTF-8 in its Charset line and has a Value line",
     versionAnswerForm},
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

bool appliesTo(const Check& check, const CheckOptions& options) {
    switch (check.needs) {
        case Needs::ids:
            return !options.ids.empty();
        case Needs::session:
            return !options.sessionFile.empty();
        case Needs::nothing:
            break;
    }
    return true;
}

CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin,
                         const CheckOptions& options) {
    if (const std::string error = plugin.open(); !error.empty()) {
        return fail(error);
    }
    CheckResult result =
        check.run(plugin, CheckInput{options.seed, options.ids, options.sessionFile});
    plugin.finish();
    if (const std::string fault = plugin.firstFault(); !fault.empty()) {
        CheckResult failed = fail(fault);
        if (const auto harm = plugin.firstFaultHarm()) {
            failed.cause = harmName(*harm);
        }
        return failed;
    }
    if (result.verdict == Verdict::pass) {
        const auto note = [&result](const std::string& text) {
            result.detail += (result.detail.empty() ? "" : "; ") + text;
        };
        if (!plugin.firstNote().empty()) {
            note(plugin.firstNote());
        }
        if (!plugin.unwatchedBecause().empty()) {
            note("memory contract not watched: " + plugin.unwatchedBecause());
        } else if (!plugin.partlyWatchedBecause().empty()) {
            note("memory contract partly watched: " + plugin.partlyWatchedBecause());
        }
    }
    return result;
}

}  // namespace chatterwick::tool
