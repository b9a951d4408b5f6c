// The battery of checks. Each plays a few steps through the three exports and
// judges every answer's form; the memory contract is judged around every call
// (plugin_under_check.cpp).

#include "tools/check/battery.h"

#include <array>
#include <random>

#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"
#include "tools/check/answer_judgement.h"
#include "tools/common/utf8.h"
#include "tools/simulator/session.h"

namespace chatterwick::tool {
namespace {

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

// The header lines a request may go without, or have besides ID and the references.
struct OptionalLines {
    // A plain request has the Charset and Sender lines and no SecurityLevel line. The braces in
    // ownIds fill these flags by position, so their order matters: {false, true, false} leaves out
    // Charset alone.
    bool charset = true;
    bool sender = true;
    bool securityLevel = false;
};

// Puts the lines together as given, with no conversion and no escaping. The caller passes an ID
// and references that are already in the charset's bytes. A CR or LF inside one of them would end
// its header line early, and the text after it would be read as a new line.
std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      const std::vector<std::string>& references = {}, OptionalLines lines = {}) {
    std::string text = std::string(method) + " PLUGIN/2.0\r\n";
    if (lines.charset) {
        text += "Charset: " + std::string(charset) + "\r\n";
    }
    if (lines.sender) {
        text += "Sender: chatterwick-host\r\n";
    }
    if (lines.securityLevel) {
        text += "SecurityLevel: local\r\n";
    }
    text += "ID: " + std::string(id) + "\r\n";
    for (std::size_t i = 0; i < references.size(); ++i) {
        text += "Reference" + std::to_string(i) + ": " + references[i] + "\r\n";
    }
    // The last header line already ends with CR LF, so this second CR LF makes the empty line that
    // closes the request.
    return text + "\r\n";
}

std::string versionRequest(std::string_view charset) {
    return requestOf("GET", charset, "version");
}

// The line feed in front and the CR LF behind make this match a whole line: "ID: version" is
// found, "ID: versions" or "X-ID: version" is not. It works on raw bytes, so a malformed request
// that holds the line counts as asking for the version too.
bool asksForVersion(std::string_view request) {
    return request.find("\nID: version\r\n") != std::string_view::npos;
}

// UTF-8 text (from the command line or this file) in the charset's bytes.
std::string encodedIn(std::string_view text, CharsetIndex charset) {
    // UTF-8 is handed back untouched, with no validation.
    if (charset == UTF_8) {
        return std::string(text);
    }
    const auto units = decodeUtf8(text);
    // Text that is not valid UTF-8, as an --id from the command line may be, goes out byte for
    // byte instead of being dropped.
    return units ? encodeText(*units, encodeCodePage(charset)) : std::string(text);
}

// With errorStatus, a well-formed answer whose status is below 400 counts as a fault of form. With
// anyStatus, only the form is judged.
enum class Expect { anyStatus, errorStatus };

std::string withContext(const std::string& context, const std::string& text) {
    return context.empty() ? text : context + ": " + text;
}

// Sends the request and judges the answer's form. A fault of form is
// recorded and the check goes on, so that a crash or a hang later in it is
// still found; a Charset line that names another charset than the
// request's, truthfully, is a note (a failure at strict). Whether the answer
// was well-formed.
bool askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect,
                   const std::string& context = {}) {
    // The version answer may name UTF-8 whatever charset the request was in, so naming it there
    // leaves no note. For other requests the same answer is noted.
    const CharsetRule rule =
        asksForVersion(request) ? CharsetRule::versionAnswer : CharsetRule::requestCharset;
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        // There are no bytes to judge without a block, so the missing block is the whole finding
        // for this request.
        plugin.formFault(withContext(context, "request returned no block"));
        return false;
    }
    const AnswerJudgement judgement = judgeAnswer(request, answer.bytes, rule);
    if (!judgement.problem.empty()) {
        plugin.formFault(withContext(context, judgement.problem));
        return false;
    }
    // Recorded before the status is looked at, so one answer can leave both a note and a fault of
    // status.
    if (!judgement.note.empty()) {
        plugin.strictNote(withContext(context, judgement.note));
    }
    // The status can be relied on here because judgeAnswer found no problem, which means it read a
    // known code. 400 is accepted, 311 or 204 is not.
    if (expect == Expect::errorStatus && judgement.status < 400) {
        plugin.formFault(withContext(context, "status " + std::to_string(judgement.status) +
                                                  " for a request that cannot be answered "
                                                  "(expected 4xx or 5xx)"));
        return false;
    }
    return true;
}

// What load or unload returned: the host goes on whatever it is, so 0 is a
// note (a failure at strict).
void noteResult(PluginUnderCheck& plugin, BOOL result, const char* call) {
    // The comparison is with TRUE itself, not with "not zero": a result of 2 or -1 is noted just
    // like 0.
    if (result != TRUE) {
        // The wording is chosen by how the label ends: "cycle 3: unload" ends with "unload" and
        // gives "could not end", while "load with its folder" gives "could not start". A label for
        // an unload call must therefore end with that word.
        plugin.strictNote(std::string(call) + " returned " + std::to_string(result) +
                          ", not 1 (it reports that the plug-in could not " +
                          (std::string_view(call).ends_with("unload") ? "end" : "start") + ")");
    }
}

// The host's load: with the plug-in's own folder.
void loadInFolder(PluginUnderCheck& plugin, const char* call = "load") {
    noteResult(plugin, plugin.load(plugin.folderForLoad()), call);
}

// The pass returned here is provisional. Faults and notes are kept in the plug-in object, and
// runCheckHere reads them after the check and may turn the pass into a failure. That is why the
// checks can ignore what askWellFormed returns and carry on to this call.
CheckResult unloadEnds(PluginUnderCheck& plugin) {
    noteResult(plugin, plugin.unload(), "unload");
    plugin.checkNothingLeft("unload");
    return pass();
}

// The charsets this system converts, UTF-8 first.
std::vector<CharsetIndex> convertedCharsets() {
    // randomSession picks from this list by index, so its order and length are part of what a seed
    // reproduces. On a system that lacks one of the converters, the same seed gives requests in
    // other charsets.
    std::vector<CharsetIndex> charsets;
    for (CharsetIndex charset : {UTF_8, SHIFT_JIS, ISO_2022_JP, EUC_JP}) {
        if (systemConverts(charset)) {
            charsets.push_back(charset);
        }
    }
    return charsets;
}

// Names the charsets left out, joined by commas, for example "ISO-2022-JP not tried: ..." where
// that converter is missing. The result is empty when the system converts all four, which
// passNoting takes as nothing to add.
std::string unconvertedNote() {
    std::string note;
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (!systemConverts(charset)) {
            note += (note.empty() ? "" : ", ") + nameOf(charset);
        }
    }
    return note.empty() ? note : note + " not tried: this system has no converter";
}

// Adds the note to a pass alone, behind any detail already there and "; ". The detail of a failure
// or a skip stays as it is, so its reason is not diluted.
CheckResult passNoting(CheckResult result, const std::string& note) {
    if (result.verdict == Verdict::pass && !note.empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") + note;
    }
    return result;
}

// ---- the checks -----------------------------------------------------------

CheckResult exportsExist(PluginUnderCheck& /*plugin*/, const CheckInput&) {
    // A library that cannot be opened does not get this far: runCheckHere returns the error from
    // open before it runs the check.
    return pass();  // opening the library found the three exports
}

CheckResult loadWithDirectory(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin, "load with its folder");
    return unloadEnds(plugin);
}

CheckResult loadWithNullBlock(PluginUnderCheck& plugin, const CheckInput&) {
    // An empty optional stands for the null block, in contrast to the folder that loadInFolder
    // passes.
    noteResult(plugin, plugin.load(std::nullopt), "load with a null block");
    return unloadEnds(plugin);
}

CheckResult requestBlocks(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    return unloadEnds(plugin);
}

// The steps match those of loadWithDirectory. What differs is the level in BATTERY: this check is
// strict, so a result other than 1 fails it in runCheckHere, where the other one passes with a
// note at the standard level.
CheckResult unloadResult(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    return unloadEnds(plugin);
}

// A version answer is the protocol's, but one the host can do without: a
// missing one is a note (a failure at strict).
template <CharsetIndex CHARSET>
CheckResult versionInCharset(PluginUnderCheck& plugin, const CheckInput&) {
    // Decided before load, so a skipped check has made no call that would need an unload.
    if (!systemConverts(CHARSET)) {
        return skip("this system has no converter for " + nameOf(CHARSET));
    }
    loadInFolder(plugin);
    const std::string request = versionRequest(nameOf(CHARSET));
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        plugin.formFault("request returned no block");
        return unloadEnds(plugin);
    }
    // Judged here and not through askWellFormed, because the status is needed afterwards to tell a
    // missing version from a malformed answer.
    const AnswerJudgement judgement =
        judgeAnswer(request, answer.bytes, CharsetRule::versionAnswer);
    // The problem is looked at first: judgeAnswer stops at the first one it finds, and status is
    // still 0 when that comes before the status line was read.
    if (!judgement.problem.empty()) {
        plugin.formFault(judgement.problem);
    } else if (judgement.status != 200) {
        plugin.strictNote("the version answer has status " + std::to_string(judgement.status) +
                          ", not 200 (no version is told)");
    }
    return unloadEnds(plugin);
}

CheckResult unknownId(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, requestOf("GET", "UTF-8", "OnChatterwickCheckUnknown"),
                  Expect::anyStatus);
    // This needs no check for a converter, as the whole request is ASCII and its answer is judged
    // by byte rules, not by converting it.
    askWellFormed(plugin, requestOf("NOTIFY", "Shift_JIS", "x"), Expect::anyStatus);
    return unloadEnds(plugin);
}

// An empty block, and a count of 0 in front of a block with bytes: the
// plug-in reads none of them, so its answer is the one to an empty request.
CheckResult emptyRequests(PluginUnderCheck& plugin, Expect expect) {
    loadInFolder(plugin);
    askWellFormed(plugin, "", expect, "an empty block");
    // The block holds a complete version request while the count says 0. A plug-in that ignores
    // the count would answer it as a version request, typically with 200, which errorStatus
    // exposes because 200 is below 400.
    const PluginAnswer answer = plugin.request(versionRequest("UTF-8"), 0);
    const std::string context = "a count of 0 before a block of bytes";
    if (!answer.hasBlock) {
        plugin.formFault(context + ": request returned no block");
    } else {
        // The request is given as empty, since that is all the plug-in was told to read. The
        // version rule is not used, so an answer naming another charset than the one detected for
        // an empty request leaves a note.
        const AnswerJudgement judgement = judgeAnswer("", answer.bytes);
        std::string problem = judgement.problem;
        // The status counts only once the form is right. A fault of form is the earlier cause and
        // keeps its own wording.
        if (problem.empty() && expect == Expect::errorStatus && judgement.status < 400) {
            problem = "status " + std::to_string(judgement.status) +
                      " for a request that cannot be answered (expected 4xx or 5xx)";
        }
        if (!problem.empty()) {
            plugin.formFault(context + ": " + problem + " (were bytes beyond the count read?)");
        } else if (!judgement.note.empty()) {
            plugin.strictNote(context + ": " + judgement.note);
        }
    }
    // The load and the unload both happen inside this function, so a caller may run another full
    // round on the same open library after it, as malformedRefused does.
    return unloadEnds(plugin);
}

CheckResult emptyRequest(PluginUnderCheck& plugin, const CheckInput&) {
    return emptyRequests(plugin, Expect::anyStatus);
}

struct MalformedRequest {
    const char* what;
    // A string_view and not a C string, so that a request may contain zero bytes.
    std::string_view bytes;
};

// The last entry gives its length of 7 because its first byte is zero: measured as a C string it
// would be empty. The first entry contains the whole line "ID: version", so asksForVersion holds
// for it and its answer may name UTF-8 under the version rule; the others use the ID x.
constexpr std::array<MalformedRequest, 7> MALFORMED = {{
    {"no protocol on the request line", "GET\r\nCharset: UTF-8\r\nID: version\r\n\r\n"},
    {"no blank before the protocol", "GETPLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n"},
    {"an empty first line", "\r\nGET PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n"},
    {"a method in lower case", "get PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n"},
    {"an unknown method", "POST PLUGIN/2.0\r\nCharset: UTF-8\r\nID: x\r\n\r\n"},
    {"another protocol", "GET HTTP/1.1\r\nCharset: UTF-8\r\nID: x\r\n\r\n"},
    {"binary bytes", std::string_view("\x00\xff\x01\r\n\x7f\x80", 7)},
}};

CheckResult malformedRequests(PluginUnderCheck& plugin, Expect expect) {
    loadInFolder(plugin);
    for (const MalformedRequest& request : MALFORMED) {
        // The result is ignored on purpose: a bad answer to one request is recorded, and the
        // remaining requests are still sent, since a later one may crash or hang the plug-in.
        askWellFormed(plugin, request.bytes, expect, request.what);
    }
    return unloadEnds(plugin);
}

CheckResult malformedAnswered(PluginUnderCheck& plugin, const CheckInput&) {
    return malformedRequests(plugin, Expect::anyStatus);
}

CheckResult malformedRefused(PluginUnderCheck& plugin, const CheckInput&) {
    // The result can be dropped because faults found here stay recorded in the plug-in object. The
    // two calls make two separate rounds of load and unload.
    emptyRequests(plugin, Expect::errorStatus);
    return malformedRequests(plugin, Expect::errorStatus);
}

// Bytes that are no text in each charset.
constexpr std::array<std::string_view, 4> INVALID_BYTES = {
    "\x81\x20\xa0\xfd",              // Shift_JIS: a lead byte without its trail, unused bytes
    "\x1b$B\x7f\x21\x1b(Z",          // ISO-2022-JP: a byte outside JIS X 0208, an unknown escape
    "\x8e\xff\xa1",                  // EUC-JP: a bad kana, a lone lead byte
    "\xff\xfe\xc0\xaf\xed\xa0\x80",  // UTF-8: never bytes, an overlong, a surrogate
};

std::string invalidIn(CharsetIndex charset) {
    // The charset's enum value is the index, so INVALID_BYTES must keep the order of CharsetIndex:
    // Shift_JIS, ISO-2022-JP, EUC-JP, UTF-8.
    return std::string(INVALID_BYTES[static_cast<std::size_t>(charset)]);
}

CheckResult invalidBytes(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string name = nameOf(charset);
        // Put into the request raw and not through encodedIn, because a conversion could not
        // produce such bytes. They stand at the end of the ID, alone in a reference and between
        // two letters, so a lead byte also meets different bytes after it.
        const std::string bad = invalidIn(charset);
        const std::string request =
            requestOf("NOTIFY", name, "OnChatterwick" + bad, {bad, "a" + bad + "b"});
        askWellFormed(plugin, request, Expect::anyStatus, "invalid bytes in " + name);
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

CheckResult largeRequest(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // 4 << 20 is 4194304 bytes of one reference, 4096 KiB; the header lines come on top of that.
    const std::string request =
        requestOf("NOTIFY", "UTF-8", "OnChatterwickCheckLarge", {std::string(4 << 20, 'a')});
    askWellFormed(plugin, request, Expect::anyStatus, "a request of 4 MB");
    return unloadEnds(plugin);
}

CheckResult manyReferences(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // Gives the lines Reference0 to Reference19999, each with the same short text, so that the
    // number of lines is the strain and not their size.
    const std::vector<std::string> references(20000, "item");
    const std::string request = requestOf("NOTIFY", "UTF-8", "OnChatterwickCheck", references);
    askWellFormed(plugin, request, Expect::anyStatus, "20000 references");
    return unloadEnds(plugin);
}

CheckResult loadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin, "the first load");
    // No unload comes between the two loads, and a single unload follows for both.
    loadInFolder(plugin, "the second load");
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    return unloadEnds(plugin);
}

CheckResult unloadTwice(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    noteResult(plugin, plugin.unload(), "the first unload");
    noteResult(plugin, plugin.unload(), "the second unload");
    // Looked at after the second unload only, so a plug-in that frees the rest on that call passes
    // here.
    plugin.checkNothingLeft("unload");
    return pass();
}

// The host never asks while no plug-in is loaded; an answer, if any, still
// keeps the contract and the form.
void askWhileUnloaded(PluginUnderCheck& plugin) {
    const std::string request = versionRequest("UTF-8");
    const PluginAnswer answer = plugin.request(request);
    // A missing block is accepted here, unlike in askWellFormed, and the status is not looked at.
    if (answer.hasBlock) {
        if (std::string problem =
                judgeAnswer(request, answer.bytes, CharsetRule::versionAnswer).problem;
            !problem.empty()) {
            plugin.formFault(problem);
        }
    }
}

CheckResult requestBeforeLoad(PluginUnderCheck& plugin, const CheckInput&) {
    askWhileUnloaded(plugin);
    return pass();
}

CheckResult requestAfterUnload(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // The result is left unnoted: this check is about the request that follows, and unloadResult
    // judges the value.
    plugin.unload();
    askWhileUnloaded(plugin);
    // Comes after the late request, so that what is still held is judged as that request left it.
    plugin.checkNothingLeft("unload");
    return pass();
}

// The IDs of this host's own requests, which every plug-in is sent.
constexpr std::array<std::string_view, 8> HOST_IDS = {
    "version",           "OnSecondChange",  "OnGhostBoot",       "OnGhostExit",
    "OnGhostInfoUpdate", "installedplugin", "OnSetOriginalText", "OnChatterwickRandom"};

// Requests in the session; after the first ones, what the plug-in holds may
// not grow by a block every few requests.
constexpr int SESSION_REQUESTS = 1000;
// The first 200 requests give caches and tables that are filled once time to settle before the
// baseline is taken.
constexpr int SETTLED_AFTER = 200;
// (1000 - 200) / 10 = 80: the check fails at one more block for every ten requests after the
// baseline, on average.
constexpr std::size_t GROWTH_BLOCKS = (SESSION_REQUESTS - SETTLED_AFTER) / 10;

// A reproducible session of requests the host might send, and some it would
// not, long enough to meet a fault that comes every few hundred requests.
CheckResult randomSession(PluginUnderCheck& plugin, const CheckInput& input) {
    // The standard fixes the output of this engine, and the plain remainder in pick avoids the
    // library's distributions, whose results differ between implementations. A seed therefore
    // gives the same draws everywhere. Adding, removing or reordering a draw changes the session
    // of every seed.
    std::mt19937_64 random(input.seed);
    const auto pick = [&random](std::size_t count) {
        // The count must not be 0. The list of IDs holds at least HOST_IDS, and the list of
        // charsets needs one charset that the system converts.
        return static_cast<std::size_t>(random() % count);
    };
    std::vector<std::string> ids(HOST_IDS.begin(), HOST_IDS.end());
    // The given IDs join the eight of the host with equal weight: with two of them, each ID is
    // drawn about once in ten requests.
    ids.insert(ids.end(), input.ids.begin(), input.ids.end());
    const std::vector<CharsetIndex> charsets = convertedCharsets();
    const auto failure = [&input](const std::string& why) {
        return fail("seed " + std::to_string(input.seed) + ", " + why);
    };
    loadInFolder(plugin);
    std::size_t settledBlocks = 0;
    std::size_t settledBytes = 0;
    for (int operation = 1; operation <= SESSION_REQUESTS; ++operation) {
        const CharsetIndex charset = charsets[pick(charsets.size())];
        // Draws 0 to 5 references, each of 0 to 11 bytes before line ends are taken out.
        std::vector<std::string> references(pick(6));
        for (std::string& reference : references) {
            for (std::size_t n = pick(12); n > 0; --n) {
                // One byte in four is drawn from 1 to 255, and the others are lower-case letters.
                // No zero byte occurs, and the bytes are not converted, so a reference may well be
                // no text in the request's charset.
                reference.push_back(pick(4) == 0 ? static_cast<char>(1 + pick(255))
                                                 : static_cast<char>('a' + pick(26)));
            }
            // A CR or LF would end the reference's line and turn the rest into another header
            // line, so the request would no longer have the shape requestOf gives it.
            std::erase_if(reference, [](char byte) { return byte == '\r' || byte == '\n'; });
        }
        const std::string& id = ids[pick(ids.size())];
        // The argument list holds a single draw. C++ leaves the order in which arguments are
        // evaluated open, so a second draw here could make one seed give different requests under
        // different compilers.
        const std::string request = requestOf(pick(2) == 0 ? "GET" : "NOTIFY", nameOf(charset),
                                              encodedIn(id, charset), references);
        askWellFormed(plugin, request, Expect::anyStatus,
                      "seed " + std::to_string(input.seed) + ", operation " +
                          std::to_string(operation) + " (ID " + id + ")");
        // Happens about 20 times in a session. The measurement below comes after it, so the
        // baseline may be taken just after a restart.
        if (pick(50) == 0) {  // the host restarts the plug-in
            noteResult(plugin, plugin.unload(), "unload");
            loadInFolder(plugin);
        }
        if (operation == SETTLED_AFTER) {
            settledBlocks = plugin.blocksHeld();
            settledBytes = plugin.bytesHeld();
        }
    }
    // Without watching, the counts say nothing. The limit is added to the baseline instead of
    // subtracting the baseline from the count, because the values are unsigned and the plug-in may
    // hold fewer blocks than before. With 30 blocks at request 200, 109 pass and 110 fail.
    if (plugin.watching() && plugin.blocksHeld() >= settledBlocks + GROWTH_BLOCKS) {
        return failure("the plug-in holds " + std::to_string(plugin.blocksHeld() - settledBlocks) +
                       " more block(s) of " + std::to_string(plugin.bytesHeld() - settledBytes) +
                       " bytes after request " + std::to_string(SESSION_REQUESTS) +
                       " than after request " + std::to_string(SETTLED_AFTER) +
                       ": blocks allocated with GlobalAlloc and never freed (leaked)");
    }
    return unloadEnds(plugin);
}

// The references a plug-in's own ID is sent with: none, one, two, those of
// a typical host event, many, and hostile ones.
std::vector<std::pair<std::string, std::vector<std::string>>> referenceSets(CharsetIndex charset) {
    const std::string bad = invalidIn(charset);
    // The literal "a\x01" is cut before "b" because a hex escape takes in all the hex digits that
    // follow: "\x01b" would be the single character 0x1B. Texts outside ASCII go through
    // encodedIn, while the invalid bytes are used as they are.
    return {
        {"no references", {}},
        {"one reference", {"0"}},
        {"two references", {"0", encodedIn("みどり", charset)}},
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
    // appliesTo already rules the check out when no ID is given; this covers a call that comes
    // here without asking it.
    if (input.ids.empty()) {
        return skip("no --id was given");
    }
    // The optional header lines, each way, with one reference.
    const std::vector<std::pair<std::string, OptionalLines>> lineSets = {
        {"one reference and no Sender line", {true, false, false}},
        {"one reference and no Charset line", {false, true, false}},
        {"one reference and a SecurityLevel line", {true, true, true}},
    };
    loadInFolder(plugin);
    // All of it runs under one load. With four charsets, each ID is sent 2 * 4 * (8 + 3) = 88
    // times, so the time grows quickly with the number of IDs.
    for (const std::string& id : input.ids) {
        for (const char* method : {"GET", "NOTIFY"}) {
            for (CharsetIndex charset : convertedCharsets()) {
                const std::string asked =
                    std::string(method) + " " + id + " in " + nameOf(charset) + " with ";
                for (const auto& [what, references] : referenceSets(charset)) {
                    askWellFormed(
                        plugin,
                        requestOf(method, nameOf(charset), encodedIn(id, charset), references),
                        Expect::anyStatus, asked + what);
                }
                // Without its Charset line the request still carries the ID in this charset's
                // bytes. judgeAnswer then expects whatever detectCharset makes of such a request,
                // and an answer that truthfully names another charset gives a note, not a fault.
                for (const auto& [what, lines] : lineSets) {
                    askWellFormed(
                        plugin,
                        requestOf(method, nameOf(charset), encodedIn(id, charset), {"0"}, lines),
                        Expect::anyStatus, asked + what);
                }
            }
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

// The answer's text with its Charset line's value left out: what the same
// request must get in every charset.
std::optional<std::u16string> comparableText(const std::string& request,
                                             const PluginAnswer& answer) {
    if (!answer.hasBlock || !judgeAnswer(request, answer.bytes,
                                         asksForVersion(request) ? CharsetRule::versionAnswer
                                                                 : CharsetRule::requestCharset)
                                 .problem.empty()) {
        return std::nullopt;  // the other checks judge its form
    }
    // judgeAnswer found no problem, so a Charset line exists, and the first one is the line it
    // judged. After "PLUGIN/2.0 200 OK", which has 17 characters, this gives 17.
    const std::size_t at = answer.bytes.find("\r\nCharset: ");
    // The search starts behind the CR LF that at points to; otherwise it would find that same one
    // again.
    const std::size_t end = answer.bytes.find("\r\n", at + 2);
    CharsetIndex named = UTF_8;
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        // "\r\nCharset: " has 11 characters. With at = 17 and UTF-8 named, end is 33, so the name
        // begins at 28 and is 33 - 17 - 11 = 5 long.
        if (answer.bytes.compare(at + 11, end - at - 11, nameOf(charset)) == 0) {
            named = charset;
        }
    }
    // Decoded by the charset the answer names and not by the request's, since a version answer may
    // be in UTF-8 for any request.
    auto text = answerText(answer.bytes, named);
    if (text) {
        // Searched again in the decoded text: a line with multi-byte characters in front of it
        // would make the byte positions wrong here.
        const std::size_t line = text->find(u"\r\nCharset: ");
        // Offset 10 is the blank after the colon. With line = 17 and the line's end at 33, 33 - 17
        // - 10 = 6 characters go, " UTF-8", and "Charset:" is left the same for each charset.
        text->erase(line + 10, text->find(u"\r\n", line + 2) - line - 10);
    }
    return text;
}

// The first lines in which two answers differ.
std::pair<std::u16string, std::u16string> firstDifference(std::u16string_view one,
                                                          std::u16string_view other) {
    // Goes through both texts line by line. For answers that differ in their Value line, the equal
    // status and Charset lines are removed and the two Value lines are returned. When one text
    // ends first, its side may come back empty.
    for (;;) {
        const std::u16string_view line = one.substr(0, one.find(u"\r\n"));
        const std::u16string_view otherLine = other.substr(0, other.find(u"\r\n"));
        // A line as long as what is left of its text has no CR LF behind it. Stopping there ends
        // the loop for equal texts too, and ensures that the remove_prefix calls below have two
        // more characters to take.
        if (line != otherLine || line.size() >= one.size() || otherLine.size() >= other.size()) {
            return {std::u16string(line), std::u16string(otherLine)};
        }
        one.remove_prefix(line.size() + 2);
        other.remove_prefix(otherLine.size() + 2);
    }
}

// The same request in each charset, each time after a fresh load with no
// request before it, must get the same text. Each is asked a few times
// first: an answer that varies by itself (random, a clock, a counter) is
// judged on its form only; one that is stable in each charset and differs
// between them is the charset's fault.
CheckResult charsetAgreement(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int ASKED = 3;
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
            // The text stays the same and only its bytes change, which is what makes the answers
            // comparable.
            references.push_back(encodedIn(reference, charset));
        }
        const std::string request =
            requestOf(probe.method, nameOf(charset), encodedIn(probe.id, charset), references);
        // A load before and an unload after each single request give every answer the same short
        // history. The library itself stays open, so only what load and unload reset is fresh.
        loadInFolder(plugin);
        const auto text = comparableText(request, plugin.request(request));
        plugin.unload();
        return text;
    };
    struct Asked {
        // No text and varies false means that the first answer was missing or could not be
        // compared.
        std::optional<std::u16string> text;  // when well-formed and the same each time
        bool varies = false;
    };
    const auto stableIn = [&answerIn](const Probe& probe, CharsetIndex charset) {
        Asked asked{answerIn(probe, charset)};
        // Stops at once when the first answer has no text. A later answer without text differs
        // from the first and so counts as varying.
        for (int again = 1; again < ASKED && asked.text; ++again) {
            if (answerIn(probe, charset) != asked.text) {
                return Asked{std::nullopt, true};
            }
        }
        return asked;
    };
    std::string notes;
    for (const Probe& probe : probes) {
        const std::string asked = probe.method + " " + probe.id;
        const Asked reference = stableIn(probe, UTF_8);
        bool varies = reference.varies;
        for (CharsetIndex charset : convertedCharsets()) {
            // The UTF-8 answers are already at hand, so they are not asked for a second time.
            // Another charset costs up to three loads for each probe.
            const Asked other = charset == UTF_8 ? reference : stableIn(probe, charset);
            varies = varies || other.varies;
            // An answer without stable text on either side cannot show a difference, and a
            // malformed one is left to the checks that judge form.
            if (!reference.text || !other.text || *other.text == *reference.text) {
                continue;
            }
            // The tested charset goes in first, so line is its text and otherLine the UTF-8 one.
            // Swapping the arguments would turn the message around.
            const auto [line, otherLine] = firstDifference(*other.text, *reference.text);
            return fail(asked + " in " + nameOf(charset) + " is answered \"" + encodeUtf8(line) +
                        "\" each time, where in UTF-8 it is \"" + encodeUtf8(otherLine) +
                        "\": not the same text (bytes of another charset under this Charset "
                        "line?)");
        }
        if (varies) {
            notes += (notes.empty() ? "" : "; ") + asked + " varies by itself: not compared";
        }
    }
    plugin.checkNothingLeft("unload");
    // A note that some request varies takes the place of the one about missing converters; the two
    // are not joined.
    return passNoting(pass(), notes.empty() ? unconvertedNote() : notes);
}

// Load, requests and unload, again and again: what the plug-in still holds
// after unload may stay (until process detach), but may not grow each time.
CheckResult repeatedCycles(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int CYCLES = 6;
    std::vector<std::size_t> held;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const std::string inCycle = "cycle " + std::to_string(cycle);
        // The pointer from c_str() is valid until the end of this statement, and noteResult copies
        // the text before it returns. The label ends with "load" or, below, with "unload", which
        // is what picks the wording of the note.
        noteResult(plugin, plugin.load(plugin.folderForLoad()), (inCycle + ": load").c_str());
        std::vector<std::string> ids = {"version", "OnSecondChange", "OnChatterwickCheck"};
        ids.insert(ids.end(), input.ids.begin(), input.ids.end());
        for (const std::string& id : ids) {
            for (const char* method : {"GET", "NOTIFY"}) {
                // The IDs need no conversion, because these requests are in UTF-8, the charset the
                // command line's text is taken to be in.
                askWellFormed(plugin, requestOf(method, "UTF-8", id, {"0", "x"}), Expect::anyStatus,
                              inCycle + ", " + method + " " + id);
            }
        }
        noteResult(plugin, plugin.unload(), (inCycle + ": unload").c_str());
        // Measured after unload, so held[0] belongs to cycle 1 and held[5] to cycle 6.
        held.push_back(plugin.bytesHeld());
    }
    bool grows = true;
    // Compares cycles 2 to 6, four steps in all. The step from the first cycle to the second is
    // left out, so memory taken once early on does not count. After 100 and 160 bytes, 170, 180,
    // 190 and 200 are growth; a single step that stays level, such as 160 to 160, clears the
    // plug-in.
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
    // The whole file is parsed before the first step is played, so a mistake in its last line
    // fails the check without a single call to the plug-in.
    const ParsedSession session = parseSession(*file.text);
    if (session.error) {
        return fail(input.sessionFile + ":" + std::to_string(session.error->line) + ": " +
                    session.error->message);
    }
    bool loaded = false;
    for (const Step& step : session.steps) {
        // The position ends with ": " for messages made here. The request step cuts those two
        // characters off again, because withContext adds its own.
        const std::string at = input.sessionFile + ":" + std::to_string(step.line) + ": ";
        // runCheckHere opened the library before the check. A step that finds it closed, as one
        // after a Detach may, opens it anew, so a session can go on past a detach.
        if (!plugin.library().isOpen()) {
            if (const std::string error = plugin.open(); !error.empty()) {
                return fail(at + error);
            }
        }
        switch (step.kind) {
            case StepKind::Load:
                // Loads with the directory written in the step, not with the plug-in's own folder.
                // The results of load and unload steps are not noted here.
                plugin.load(step.directory);
                loaded = true;
                break;
            case StepKind::Request:
                askWellFormed(plugin, step.request.bytes, Expect::anyStatus,
                              at.substr(0, at.size() - 2));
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
    // A session that ends while loaded is unloaded first, so that what it holds in normal use is
    // not counted as left over. After a last Unload or Detach step there is no extra call.
    if (loaded) {
        plugin.unload();
    }
    plugin.checkNothingLeft("the session");
    return pass();
}

CheckResult processDetach(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus);
    // Comes straight after the request, with no unload before it: the plug-in has to clean up in
    // process detach alone.
    plugin.detach();
    plugin.checkNothingLeft("process detach");
    return pass();
}

// The host started again: the library opened anew from the same folder,
// where what the plug-in wrote beside itself is still there.
CheckResult restart(PluginUnderCheck& plugin, const CheckInput&) {
    // Taken before the first load, so the comparison below covers the files that were there from
    // the start.
    const auto before = plugin.filesInFolder();
    for (int run = 1; run <= 2; ++run) {
        // The first run uses the library runCheckHere opened; the second has to open it itself,
        // because the first ended with detach.
        if (run == 2) {
            if (const std::string error = plugin.open(); !error.empty()) {
                return fail("opening it again: " + error);
            }
        }
        const std::string inRun = run == 1 ? "the first run" : "after the restart";
        noteResult(plugin, plugin.load(plugin.folderForLoad()), (inRun + ": load").c_str());
        askWellFormed(plugin, versionRequest("UTF-8"), Expect::anyStatus, inRun);
        noteResult(plugin, plugin.unload(), (inRun + ": unload").c_str());
        plugin.detach();
    }
    const auto after = plugin.filesInFolder();
    // Compares names only, so a file whose contents changed still counts as kept.
    for (const std::string& file : before) {
        if (std::find(after.begin(), after.end(), file) == after.end()) {
            return fail("the plug-in's file " + file + " is gone after a restart");
        }
    }
    // The loop above has shown that the old files are still there, so the difference is what was
    // added: 2 before and 5 after give 3. std::min keeps the unsigned subtraction from going below
    // 0.
    const std::size_t own = after.size() - std::min(after.size(), before.size());
    return pass(own == 0 ? std::string()
                         : std::to_string(own) + " file(s) of its own beside it kept");
}

// The version answer as the protocol writes it: status 200 and a Value line;
// its Charset line names a charset its bytes follow (the request's, or
// UTF-8, as the plug-in chooses).
CheckResult versionAnswerForm(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    // Unlike versionInCharset, this returns at the first departure, with a status other than 200
    // as a failure and not a note. Charsets after the failing one are not asked.
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string request = versionRequest(nameOf(charset));
        const PluginAnswer answer = plugin.request(request);
        const std::string in = "the version answer in " + nameOf(charset);
        if (!answer.hasBlock) {
            return fail(in + ": request returned no block");
        }
        const AnswerJudgement judgement =
            judgeAnswer(request, answer.bytes, CharsetRule::versionAnswer);
        if (!judgement.problem.empty()) {
            return fail(in + ": " + judgement.problem);
        }
        if (judgement.status != 200) {
            return fail(in + " has status " + std::to_string(judgement.status) + ", not 200");
        }
        // The CR LF in front makes the name match at the start of a line only, and no blank is
        // asked for after the colon, so an empty value is accepted.
        if (answer.bytes.find("\r\nValue:") == std::string::npos) {
            return fail(in + " has no Value line with the plug-in's version");
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

// Each check's level follows the harm its fault does: standard fails what
// can crash, hang, corrupt, leak without bound or mislead the host; what only
// departs from the protocol (a missing version, a return value the host
// ignores), calls the host never makes and leniency in reading are strict's.
constexpr std::string_view MALFORMED_REASON =
    "the host may pass on a malformed request: judged on crash, hang and answer form";
constexpr std::string_view NEVER_CALLED = "a call the host never makes";

// The names are looked up by checkNamed, which returns the first match, so they must stay unique.
// Entries that leave out the value after the reason need neither IDs nor a session file. The level
// decides more than when a check is chosen: at strict, notes the plug-in collects become failures.
const std::vector<Check> BATTERY = {
    {"exports", CheckLevel::basic, "the library loads and exports load, request and unload",
     exportsExist, "a library without them cannot be opened by the host"},
    {"load-directory", CheckLevel::basic,
     "load with the plug-in's folder frees the block once (its result: a note)", loadWithDirectory,
     "every start of the host: a block misused corrupts the host's memory"},
    {"request-blocks", CheckLevel::basic,
     "a request's block is freed once; the answer is a fixed block of the plug-in with a zero at "
     "index count, in the protocol's form",
     requestBlocks, "every request: a block misused corrupts or leaks the host's memory"},
    {"version-shift_jis", CheckLevel::standard,
     "\"version\" in Shift_JIS gets a well-formed answer (not 200: a note)",
     versionInCharset<SHIFT_JIS>, "the host asks it; an answer of the wrong form misleads it"},
    {"version-iso-2022-jp", CheckLevel::standard,
     "\"version\" in ISO-2022-JP gets a well-formed answer (not 200: a note)",
     versionInCharset<ISO_2022_JP>, "the host asks it; an answer of the wrong form misleads it"},
    {"version-euc-jp", CheckLevel::standard,
     "\"version\" in EUC-JP gets a well-formed answer (not 200: a note)", versionInCharset<EUC_JP>,
     "the host asks it; an answer of the wrong form misleads it"},
    {"version-utf-8", CheckLevel::standard,
     "\"version\" in UTF-8 gets a well-formed answer (not 200: a note)", versionInCharset<UTF_8>,
     "the host asks it; an answer of the wrong form misleads it"},
    {"unknown-id", CheckLevel::standard, "a request with an ID the plug-in does not know",
     unknownId, "the host sends every plug-in events it does not know"},
    {"empty-request", CheckLevel::standard,
     "an empty block and a count of 0 get a well-formed answer", emptyRequest, MALFORMED_REASON},
    {"malformed-requests", CheckLevel::standard,
     "request lines without the protocol or with a bad method get a well-formed answer",
     malformedAnswered, MALFORMED_REASON},
    {"invalid-bytes", CheckLevel::standard,
     "bytes that are no text in each charset get a well-formed answer in that charset",
     invalidBytes, MALFORMED_REASON},
    {"large-request", CheckLevel::standard, "a request of 4 MB", largeRequest, MALFORMED_REASON},
    {"many-references", CheckLevel::standard, "a request with 20000 references", manyReferences,
     MALFORMED_REASON},
    {"random-session", CheckLevel::standard,
     "1000 random requests from --seed (the --id IDs among them), every answer in the "
     "protocol's form, and no blocks held ever more",
     randomSession, "what a long session of the host sends: crashes, hangs and leaks",
     Needs::nothing, true},
    {"own-ids", CheckLevel::standard,
     "each --id as GET and NOTIFY in every charset, with no, one, two, typical, many and hostile "
     "references, and with the optional header lines present and absent",
     ownIds, "the host sends the plug-in's own IDs with whatever references it has", Needs::ids},
    {"charset-agreement", CheckLevel::standard,
     "the same request, after the same history, gets the same text in every charset (an answer "
     "that varies by itself is not compared)",
     charsetAgreement, "bytes of another charset under a Charset line mislead the host"},
    {"repeated-cycles", CheckLevel::standard,
     "load, requests and unload six times: what the plug-in holds does not grow every time",
     repeatedCycles, "a leak at every start grows without bound"},
    {"session", CheckLevel::standard,
     "the --session file played step by step, every answer in the protocol's form", sessionSteps,
     "the requests of a session the user recorded", Needs::session},
    {"process-detach", CheckLevel::standard,
     "the library released without unload ends cleanly through process detach", processDetach,
     "the host may end without unload"},
    {"restart", CheckLevel::standard,
     "the host started again in the same folder: the plug-in opens, loads and answers, and the "
     "files beside it survive",
     restart, "every host is started again, and a plug-in keeps its state beside itself"},
    {"load-null", CheckLevel::strict, "load with a null block returns 1", loadWithNullBlock,
     NEVER_CALLED},
    {"unload-result", CheckLevel::strict, "unload returns 1", unloadResult,
     "the host ignores what unload returns"},
    {"load-twice", CheckLevel::strict, "load twice without unload, then a request", loadTwice,
     NEVER_CALLED},
    {"unload-twice", CheckLevel::strict, "unload twice returns 1 both times", unloadTwice,
     NEVER_CALLED},
    {"request-before-load", CheckLevel::strict,
     "a request before load: no crash, and an answer (if any) in the protocol's form",
     requestBeforeLoad, NEVER_CALLED},
    {"request-after-unload", CheckLevel::strict,
     "a request after unload: no crash, and an answer (if any) in the protocol's form",
     requestAfterUnload, NEVER_CALLED},
    {"malformed-refused", CheckLevel::strict,
     "an empty block, a count of 0 and malformed request lines are answered 4xx or 5xx",
     malformedRefused, "leniency in what a plug-in reads harms no host"},
    {"version-answer-form", CheckLevel::strict,
     "the version answer in every charset is 200 with a Value line", versionAnswerForm,
     "a plug-in without a version harms no host"},
};

}  // namespace

std::optional<CheckLevel> levelNamed(std::string_view name) {
    for (CheckLevel level : {CheckLevel::basic, CheckLevel::standard, CheckLevel::strict}) {
        // Compares with the names nameOfLevel gives, so each spelling is kept in one place. A new
        // level has to be added to the list above as well, or its name is not recognised.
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
            // Leaves the switch for the return below it, so the function has a return on every
            // path.
            break;
    }
    return "strict";
}

const std::vector<Check>& battery() {
    return BATTERY;
}

// The pointer leads into BATTERY, which lasts as long as the program, so the caller does not free
// it. An unknown name gives nullptr.
const Check* checkNamed(std::string_view name) {
    for (const Check& check : BATTERY) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

// Tells whether the options supply what the check needs: own-ids applies once an --id is given,
// session once a session file is named.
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

// Runs one check and settles its verdict by rank: an error on opening, then the first fault the
// plug-in object recorded, then the first fault of form, then at strict the first note, and last
// the result of the check itself. A leak found by randomSession is thus not told when one of its
// answers was malformed too.
CheckResult runCheckHere(const Check& check, PluginUnderCheck& plugin,
                         const CheckOptions& options) {
    if (const std::string error = plugin.open(); !error.empty()) {
        return fail(error);
    }
    CheckResult result =
        check.run(plugin, CheckInput{options.seed, options.ids, options.sessionFile});
    // Replaces whatever the check returned, a pass as well as a failure of its own.
    if (const std::string fault = plugin.firstFault(); !fault.empty()) {
        return fail(fault);
    }
    if (!plugin.formFaults().empty()) {
        return fail(plugin.formFaults().front());
    }
    // A check of strict asked for by name is judged at its own level.
    const bool strict =
        levelNamed(options.level) == CheckLevel::strict || check.level == CheckLevel::strict;
    // An unload that returns 0 shows the difference: load-directory at the standard level passes
    // with a note, while unload-result fails, because its own level is strict.
    if (strict && !plugin.strictNotes().empty()) {
        return fail(plugin.strictNotes().front());
    }
    // Remarks are added to a pass only, so the detail of a failure or a skip remains its plain
    // reason.
    if (result.verdict == Verdict::pass) {
        const auto note = [&result](const std::string& text) {
            result.detail += (result.detail.empty() ? "" : "; ") + text;
        };
        if (!plugin.strictNotes().empty()) {
            // Shows the first note in full and counts the others: three notes end with "(and 2
            // more)".
            note("note: " + plugin.strictNotes().front() +
                 (plugin.strictNotes().size() > 1
                      ? " (and " + std::to_string(plugin.strictNotes().size() - 1) + " more)"
                      : ""));
        }
        if (!plugin.firstNote().empty()) {
            note(plugin.firstNote());
        }
        // A pass has to say when the memory contract was not watched, or it would read as if the
        // contract had been judged. The fuller gap is told first, and the partial one only when
        // there is no such gap.
        if (!plugin.unwatchedBecause().empty()) {
            note("memory contract not watched: " + plugin.unwatchedBecause());
        } else if (!plugin.partlyWatchedBecause().empty()) {
            note("memory contract partly watched: " + plugin.partlyWatchedBecause());
        }
    }
    return result;
}

}  // namespace chatterwick::tool
