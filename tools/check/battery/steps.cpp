// The steps the checks are made of.

#include "tools/check/battery/steps.h"

#include <array>

#include "hostkit/request_text.h"
#include "protocol/text_conversion.h"
#include "tools/common/answer_words.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool::checks {
namespace {

// Bytes that are no text in each charset.
constexpr std::array<std::string_view, 4> INVALID_BYTES = {
    "\x81\x20\xa0\xfd",              // Shift_JIS: a lead byte without its trail, unused bytes
    "\x1b$B\x7f\x21\x1b(Z",          // ISO-2022-JP: a byte outside JIS X 0208, an unknown escape
    "\x8e\xff\xa1",                  // EUC-JP: a bad kana, a lone lead byte
    "\xff\xfe\xc0\xaf\xed\xa0\x80",  // UTF-8: never bytes, an overlong, a surrogate
};

}  // namespace

std::string nameOf(CharsetIndex charset) {
    return hostkit::charsetLabel(charset);
}

CheckResult pass(std::string note) {
    return {Verdict::pass, std::move(note)};
}
CheckResult fail(Kind kind, std::string why) {
    return {Verdict::fail, Finding{kind, std::move(why), {}}};
}

std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      std::vector<std::string> references, OptionalLines lines) {
    hostkit::RequestText text{
        .method = std::string(method), .id = std::string(id), .references = std::move(references)};
    if (lines.charset) {
        text.charset = std::string(charset);
    }
    if (lines.sender) {
        text.sender = "chatterwick-host";
    }
    if (lines.securityLevel) {
        text.extraLines.push_back("SecurityLevel: local");
    }
    return hostkit::composeRequest(text);
}

std::string versionRequest(std::string_view charset) {
    return requestOf("GET", charset, "version");
}

bool asksForVersion(std::string_view request) {
    // The newline before and the CRLF after make this match a whole header line: "ID: versions"
    // fails at the end, and "Reference0: ID: version" fails at the start.
    return request.find("\nID: version\r\n") != std::string_view::npos;
}

// UTF-8 text comes back unchanged and undecoded. For another charset, text that does not decode as
// UTF-8 is sent as the bytes it already has, so an odd ID still reaches the plug-in.
std::string encodedIn(std::string_view text, CharsetIndex charset) {
    if (charset == UTF_8) {
        return std::string(text);
    }
    const auto units = decodeUtf8(text);
    return units ? encodeText(*units, encodeCodePage(charset)) : std::string(text);
}

namespace {

Judgement faulty(const hostkit::FaultFound& fault) {
    Judgement judgement;
    judgement.fault = Finding{kindOf(fault.kind), wordsFor(fault), {}};
    return judgement;
}

}  // namespace

Judgement judgeAnswer(std::string_view request, std::string_view answer) {
    const AnswerRead read =
        hostkit::readAnswer(answer, {detectCharset(request), asksForVersion(request)});
    // A charset mismatch is taken out before the general fault return below, as it may end as a
    // mere note. The second read expects nothing of the request and goes by the charset the answer
    // names. If a Shift_JIS request gets an answer that names UTF-8 and holds good UTF-8, the
    // first read reports the mismatch, the second finds no fault, and a note results. If the
    // second read fails, its fault is reported instead of the mismatch.
    if (read.fault && read.fault->kind == hostkit::AnswerFault::charsetMismatch) {
        const AnswerRead named = hostkit::readAnswer(answer);
        if (named.fault) {
            return faulty(*named.fault);
        }
        return {std::nullopt,
                Finding{kindOf(read.fault->kind),
                        wordsFor(*read.fault) + " (its bytes follow " +
                            nameOf(named.answer.charset) + ")",
                        {}},
                named.answer.status.value_or(0), named.answer};
    }
    if (read.fault) {
        return faulty(*read.fault);
    }
    return {std::nullopt, std::nullopt, read.answer.status.value_or(0), read.answer};
}

namespace {

std::string withContext(const std::string& context, const std::string& text) {
    return context.empty() ? text : context + ": " + text;
}

}  // namespace

std::optional<hostkit::Answer> askForAnswer(PluginUnderCheck& plugin, std::string_view request,
                                            const std::string& context) {
    const PluginAnswer answer = plugin.request(request);
    // No answer comes back in three cases, and the order of the tests matters: the bytes can be
    // judged only when there is a block and it was read. A missing block and a fault of form are
    // recorded here. A note is recorded too, but the answer is still returned.
    if (!answer.hasBlock) {
        plugin.formFault(Kind::noBlock, withContext(context, "request returned no block"));
        return std::nullopt;
    }
    if (!answer.read) {
        return std::nullopt;  // its fault is the memory contract's
    }
    Judgement judgement = judgeAnswer(request, answer.bytes);
    if (judgement.fault) {
        plugin.formFault(judgement.fault->kind, withContext(context, judgement.fault->text));
        return std::nullopt;
    }
    if (judgement.note) {
        plugin.strictNote(judgement.note->kind, withContext(context, judgement.note->text));
    }
    return std::move(judgement.answer);
}

bool askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect,
                   const std::string& context) {
    const std::optional<hostkit::Answer> answer = askForAnswer(plugin, request, context);
    if (!answer) {
        return false;
    }
    const int status = answer->status.value_or(0);
    // An answer without a status counts as 0, so it fails here like a 200 does; 400 is the lowest
    // status that passes.
    if (expect == Expect::errorStatus && status < 400) {
        plugin.formFault(Kind::notRefused,
                         withContext(context, "status " + std::to_string(status) +
                                                  " for a request that cannot be answered "
                                                  "(expected 4xx or 5xx)"));
        return false;
    }
    return true;
}

void noteResult(PluginUnderCheck& plugin, BOOL result, const char* call) {
    if (result != TRUE) {
        // The kind is taken from the end of the label, so a caller's label must end with the name
        // of the call: "cycle 3: unload" gives unloadResult, "cycle 3: load" gives loadResult. The
        // test is for "unload" because that word ends in "load" as well.
        const bool unload = std::string_view(call).ends_with("unload");
        plugin.strictNote(unload ? Kind::unloadResult : Kind::loadResult,
                          std::string(call) + " returned " + std::to_string(result) +
                              ", not 1 (it reports that the plug-in could not " +
                              (unload ? "end" : "start") + ")");
    }
}

void loadInFolder(PluginUnderCheck& plugin, const char* call) {
    noteResult(plugin, plugin.load(plugin.folderForLoad()), call);
}

// The returned pass says only that the steps ran to their end; what went wrong on the way is
// recorded in plugin. What is still held is looked at after unload has returned, since until then
// the plug-in has had no chance to free it.
CheckResult unloadEnds(PluginUnderCheck& plugin) {
    noteResult(plugin, plugin.unload(), "unload");
    plugin.checkNothingLeft("unload");
    return pass();
}

std::vector<CharsetIndex> convertedCharsets() {
    std::vector<CharsetIndex> charsets;
    // randomSession picks from this list by position, so its order and length decide what a seed
    // sends: another order, or a system that lacks a converter, gives other requests for the same
    // seed.
    for (CharsetIndex charset : {UTF_8, SHIFT_JIS, ISO_2022_JP, EUC_JP}) {
        if (systemConverts(charset)) {
            charsets.push_back(charset);
        }
    }
    return charsets;
}

std::string unconvertedNote() {
    std::string note;
    // Counting up from SHIFT_JIS to UTF_8 relies on these being the first and last charset values,
    // with no gap between them.
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (!systemConverts(charset)) {
            note += (note.empty() ? "" : ", ") + nameOf(charset);
        }
    }
    return note.empty() ? note : note + " not tried: this system has no converter";
}

CheckResult passNoting(CheckResult result, const std::string& note) {
    // A failure keeps its detail untouched. On a pass, a detail "a" and a note "b" become "a; b".
    if (result.verdict == Verdict::pass && !note.empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") + note;
    }
    return result;
}

std::string invalidIn(CharsetIndex charset) {
    // The charset's value is the index, so INVALID_BYTES must keep the order of CharsetIndex and
    // have an entry for each charset that is passed in.
    return std::string(INVALID_BYTES[static_cast<std::size_t>(charset)]);
}

}  // namespace chatterwick::tool::checks
