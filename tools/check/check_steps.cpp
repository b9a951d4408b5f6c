// The steps the checks are made of.

#include "tools/check/check_steps.h"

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

// The label comes from the kit, so the notes and failures made here spell a charset as the
// requests do.
std::string nameOf(CharsetIndex charset) {
    return hostkit::charsetLabel(charset);
}

CheckResult pass(std::string note) {
    return {Verdict::pass, std::move(note)};
}
CheckResult fail(std::string why) {
    return {Verdict::fail, std::move(why)};
}
CheckResult skip(std::string why) {
    return {Verdict::skip, std::move(why)};
}

std::string requestOf(std::string_view method, std::string_view charset, std::string_view id,
                      std::vector<std::string> references) {
    return hostkit::composeRequest({.method = std::string(method),
                                    .charset = std::string(charset),
                                    .sender = "chatterwick-host",
                                    .id = std::string(id),
                                    .references = std::move(references)});
}

std::string versionRequest(std::string_view charset) {
    return requestOf("GET", charset, "version");
}

// The match needs the line feed before the header and the CR LF right after the value. "ID:
// version2" does not match, nor does the word on the request line.
bool asksForVersion(std::string_view request) {
    return request.find("\nID: version\r\n") != std::string_view::npos;
}

std::string encodedIn(std::string_view text, CharsetIndex charset) {
    if (charset == UTF_8) {
        return std::string(text);
    }
    // decodeUtf8 gives nothing for text it cannot decode. The bytes then go out unchanged, so a
    // bad argument does not end the check here.
    const auto units = decodeUtf8(text);
    return units ? encodeText(*units, encodeCodePage(charset)) : std::string(text);
}

AnswerRead judgeAnswer(std::string_view request, std::string_view answer) {
    // The expected charset is read from the request's own bytes, so a caller cannot judge an
    // answer by a charset the request did not name.
    return hostkit::readAnswer(answer, {detectCharset(request), asksForVersion(request)});
}

std::string askWellFormed(PluginUnderCheck& plugin, std::string_view request, Expect expect) {
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        return "request returned no block";
    }
    const AnswerRead read = judgeAnswer(request, answer.bytes);
    // The fault must be ruled out first: the status is dereferenced below without a test of its
    // own.
    if (read.fault) {
        return wordsFor(*read.fault);
    }
    // 399 is a problem and 400 is not. With anyStatus the number is never looked at.
    if (expect == Expect::errorStatus && *read.answer.status < 400) {
        return "status " + std::to_string(*read.answer.status) +
               " for a request that cannot be answered (expected 4xx or 5xx)";
    }
    return {};
}

std::string expectResult(BOOL result, const char* call) {
    // The comparison is with 1 exactly, so a return of 2 is a problem too. The wording hangs on
    // the end of the call's text: "the first unload" gives "end", "load with a null block" gives
    // "start".
    return result == TRUE
               ? std::string()
               : std::string(call) + " returned " + std::to_string(result) +
                     ", not 1 (it reports that the plug-in could not " +
                     (std::string_view(call).ends_with("unload") ? "end" : "start") + ")";
}

CheckResult unloadEnds(PluginUnderCheck& plugin) {
    // The memory is looked at after unload, and also when unload reported a failure.
    const std::string problem = expectResult(plugin.unload(), "unload");
    plugin.checkNothingLeft("unload");
    return problem.empty() ? pass() : fail(problem);
}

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
    // This walks the index values from SHIFT_JIS up to UTF_8, so a charset numbered outside that
    // range would be left out of the note.
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (!systemConverts(charset)) {
            note += (note.empty() ? "" : ", ") + nameOf(charset);
        }
    }
    return note.empty() ? note : note + " not tried: this system has no converter";
}

CheckResult passNoting(CheckResult result, const std::string& note) {
    // A failed or skipped result keeps its detail as it is. A pass with detail "a" and note "b"
    // becomes "a; b".
    if (result.verdict == Verdict::pass && !note.empty()) {
        result.detail += (result.detail.empty() ? "" : "; ") + note;
    }
    return result;
}

std::string invalidIn(CharsetIndex charset) {
    // The table is indexed by the charset's number without a range check, so its order must follow
    // the numbering.
    return std::string(INVALID_BYTES[static_cast<std::size_t>(charset)]);
}

}  // namespace chatterwick::tool::checks
