// The form of an answer, judged on the protocol's terms.

#include "tools/check/answer_judgement.h"

#include <optional>

#include "hostkit/answer_form.h"
#include "protocol/charset.h"
#include "protocol/response_writer.h"
#include "protocol/status.h"
#include "protocol/text_conversion.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

std::optional<CharsetIndex> charsetOfName(std::u16string_view name) {
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (charsetName(charset) == name) {
            return charset;
        }
    }
    return std::nullopt;
}

// The text of bytes that decode exactly in the charset (they come back the
// same when encoded again).
std::optional<std::u16string> decodeExactly(std::string_view bytes, CharsetIndex charset) {
    if (charset == UTF_8) {
        return decodeUtf8(bytes);
    }
    std::u16string text = decodeText(bytes, decodeCodePage(charset));
    if (encodeText(text, encodeCodePage(charset)) != bytes) {
        return std::nullopt;
    }
    return text;
}

std::string quoted(std::u16string_view text) {
    return "\"" + encodeUtf8(text) + "\"";
}

}  // namespace

bool systemConverts(CharsetIndex charset) {
    return !encodeText(u"A", encodeCodePage(charset)).empty();
}

AnswerJudgement judgeAnswer(std::string_view requestBytes, std::string_view answerBytes,
                            CharsetRule rule) {
    AnswerJudgement judgement;
    auto fail = [&judgement](std::string problem) {
        judgement.problem = std::move(problem);
        return judgement;
    };
    if (answerBytes.empty()) {
        return fail("the answer is empty (no status line)");
    }
    const CharsetIndex requested = detectCharset(requestBytes);
    // The lines are read in ASCII first: the status and Charset lines are ASCII
    // in every one of the four charsets.
    std::u16string ascii;
    for (const char byte : answerBytes) {
        ascii.push_back(static_cast<unsigned char>(byte));
    }
    const auto lines = hostkit::crlfLines(ascii);
    if (!lines) {
        return fail("a line of the answer does not end with CR LF");
    }
    if (lines->size() < 2 || !lines->back().empty()) {
        return fail("the answer does not end with the empty line");
    }
    const auto status = hostkit::readStatusLine(lines->front());
    if (!status || !status->canonical) {
        return fail("the status line " + quoted(lines->front()) +
                    " is not PLUGIN/2.0, a status code and a reason phrase");
    }
    judgement.status = status->code;
    const auto phrase = knownReasonPhrase(status->code);
    if (!phrase) {
        return fail("the status line names the unknown code " + std::to_string(status->code));
    }
    if (status->reason != *phrase) {
        return fail("the status line's reason " + quoted(status->reason) + " is not the phrase " +
                    quoted(*phrase) + " of code " + std::to_string(status->code));
    }
    std::optional<std::u16string_view> named;
    for (std::size_t i = 1; i + 1 < lines->size() && !(*lines)[i].empty(); ++i) {
        if ((*lines)[i].starts_with(u"Charset: ")) {
            named = (*lines)[i].substr(9);
            break;
        }
    }
    if (!named) {
        return fail("the answer has no Charset line");
    }
    const auto charset = charsetOfName(*named);
    if (!charset) {
        return fail("the Charset line names " + quoted(*named) + ", none of the four charsets");
    }
    const bool versionUtf8 = rule == CharsetRule::versionAnswer && *charset == UTF_8;
    if (*charset != requested && !versionUtf8) {
        return fail("the Charset line names " + quoted(*named) + " for a request in " +
                    encodeUtf8(charsetName(requested)));
    }
    if (systemConverts(*charset) && !decodeExactly(answerBytes, *charset)) {
        return fail("the answer does not decode in " + encodeUtf8(*named) +
                    ", the charset its Charset line names");
    }
    return judgement;
}

}  // namespace chatterwick::tool
