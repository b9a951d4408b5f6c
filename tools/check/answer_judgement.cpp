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

bool within(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Whether the bytes follow the rules of the charset's code page: which bytes
// stand alone, which lead and which may follow them, and (ISO-2022-JP) which
// escapes switch the sets, that only 7-bit bytes occur and that the text
// ends back in ASCII. Judged on the
// bytes, not by encoding the text again: one text may have several right
// encodings. A pair inside the rules that maps to no character is not seen.
bool followsCharset(std::string_view text, CharsetIndex charset) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto at = [&](std::size_t i) { return i < size ? bytes[i] : 0; };
    if (charset == SHIFT_JIS) {  // code page 932
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b <= 0x80 || within(b, 0xa0, 0xdf) || b >= 0xfd) {
                continue;
            }
            const unsigned char trail = at(i + 1);
            if (!(within(trail, 0x40, 0x7e) || within(trail, 0x80, 0xfc))) {
                return false;
            }
            ++i;
        }
        return true;
    }
    if (charset == EUC_JP) {  // code page 20932
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b < 0xa1 && b != 0x8e) {
                continue;  // ASCII, the C1 controls and 0xA0 stand alone
            }
            if (b == 0xff) {
                continue;
            }
            const unsigned char trail = at(i + 1);
            const bool paired = b == 0x8e ? within(trail, 0xa1, 0xdf)
                                          : within(trail, 0xa1, 0xfe) || within(trail, 0x21, 0x7e);
            if (!paired) {
                return false;
            }
            ++i;
        }
        return true;
    }
    if (charset == ISO_2022_JP) {
        bool twoBytes = false;
        bool ascii = true;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b == 0x1b) {
                const std::string_view escape = text.substr(i + 1, 2);
                if (escape == "(B" || escape == "(J" || escape == "(I") {
                    twoBytes = false;
                    ascii = escape == "(B";
                } else if (escape == "$@" || escape == "$B") {
                    twoBytes = true;
                    ascii = false;
                } else {
                    continue;  // an ESC that starts no escape is the character ESC
                }
                i += 2;
            } else if (b >= 0x80) {
                return false;
            } else if (twoBytes && b != '\r' && b != '\n') {
                if (!within(b, 0x21, 0x7e) || !within(at(i + 1), 0x21, 0x7e)) {
                    return false;
                }
                ++i;
            }
        }
        return ascii;
    }
    return decodeUtf8(text).has_value();
}

// The text of bytes that follow the charset's rules.
std::optional<std::u16string> decodeFollowing(std::string_view bytes, CharsetIndex charset) {
    if (!followsCharset(bytes, charset)) {
        return std::nullopt;
    }
    return charset == UTF_8 ? decodeUtf8(bytes) : decodeText(bytes, decodeCodePage(charset));
}

std::string quoted(std::u16string_view text) {
    return "\"" + encodeUtf8(text) + "\"";
}

}  // namespace

std::optional<std::u16string> answerText(std::string_view answerBytes, CharsetIndex charset) {
    return decodeFollowing(answerBytes, charset);
}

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
    // The line is judged by what it says: bytes that follow the charset it
    // names are read right by the host, whatever the request's charset.
    if (!followsCharset(answerBytes, *charset)) {
        return fail("the answer does not decode in " + encodeUtf8(*named) +
                    ", the charset its Charset line names");
    }
    const bool versionUtf8 = rule == CharsetRule::versionAnswer && *charset == UTF_8;
    if (*charset != requested && !versionUtf8) {
        judgement.note = "the Charset line names " + quoted(*named) + " for a request in " +
                         encodeUtf8(charsetName(requested)) + " (its bytes follow " +
                         encodeUtf8(*named) + ")";
    }
    return judgement;
}

}  // namespace chatterwick::tool
