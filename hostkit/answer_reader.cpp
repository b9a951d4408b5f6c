// The reader of answers: lines cut on the bytes, the status line, the
// headers, the Charset line and the charset's rules.

#include "hostkit/answer_reader.h"

#include <array>
#include <limits>

#include "protocol/response_writer.h"
#include "protocol/status.h"
#include "protocol/text_conversion.h"
#include "protocol/utf8_text.h"

namespace chatterwick::hostkit {
namespace {

constexpr std::string_view STATUS_PREFIX = "PLUGIN/2.0 ";

std::u16string widened(std::string_view ascii) {
    std::u16string units;
    for (const char byte : ascii) {
        units.push_back(static_cast<unsigned char>(byte));
    }
    return units;
}

// The lines of the bytes, cut at CR LF and at a lone CR or LF; a line end at
// the very end opens no further line. `crlfOnly` tells whether every line
// ends with CR LF.
struct CutLines {
    std::vector<std::string_view> lines;
    bool crlfOnly = true;
};

CutLines cutLines(std::string_view bytes) {
    CutLines cut;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            cut.lines.push_back(bytes.substr(start));
            cut.crlfOnly = false;
            break;
        }
        cut.lines.push_back(bytes.substr(start, end - start));
        const bool pair = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        cut.crlfOnly = cut.crlfOnly && pair;
        start = end + (pair ? 2 : 1);
    }
    return cut;
}

// An optional "-" and up to ten digits that fit 32 bits.
std::optional<std::int32_t> readStatusCode(std::string_view digits) {
    const bool negative = digits.starts_with('-');
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

struct StatusLine {
    std::int32_t code = 0;
    std::string_view reason;  // empty when the line ends after the code
    // Written as the protocol writes it: the code in plain decimal (no leading
    // zeros or plus sign), then one blank and the reason.
    bool canonical = false;
};

// "PLUGIN/2.0 <code> <reason>"; nullopt when the line is not a status line.
std::optional<StatusLine> readStatusLine(std::string_view line) {
    if (!line.starts_with(STATUS_PREFIX)) {
        return std::nullopt;
    }
    line.remove_prefix(STATUS_PREFIX.size());
    const std::size_t space = line.find(' ');
    const std::string_view digits = line.substr(0, space);
    const auto code = readStatusCode(digits);
    if (!code) {
        return std::nullopt;
    }
    const std::string_view magnitude = digits.substr(digits.starts_with('-') ? 1 : 0);
    const bool spaced = space != std::string_view::npos;
    return StatusLine{*code, spaced ? line.substr(space + 1) : std::string_view(),
                      spaced && (magnitude.size() == 1 || magnitude[0] != '0')};
}

std::optional<CharsetIndex> charsetNamed(std::u16string_view name) {
    for (CharsetIndex charset = SHIFT_JIS; charset <= UTF_8; ++charset) {
        if (charsetName(charset) == name) {
            return charset;
        }
    }
    return std::nullopt;
}

// "Name: value", and "Value:text" of the version answer, which has no blank.
AnswerHeader readHeader(std::string_view line, CharsetIndex charset) {
    const auto text = [charset](std::string_view bytes) {
        return decodeText(bytes, decodeCodePage(charset));
    };
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {text(line), std::nullopt};
    }
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) {
        value.remove_prefix(1);
    }
    return {text(line.substr(0, colon)), text(value)};
}

// The Charset line's value: the first header line that begins "Charset: ".
std::optional<std::string_view> charsetLineValue(const std::vector<std::string_view>& headers) {
    for (const std::string_view line : headers) {
        if (line.starts_with("Charset: ")) {
            return line.substr(9);
        }
    }
    return std::nullopt;
}

class FirstFault {
  public:
    void note(AnswerFault kind, std::u16string piece = {}, std::int64_t number = 0) {
        if (!fault_) {
            fault_ = FaultFound{kind, std::move(piece), number};
        }
    }
    std::optional<FaultFound> take() { return std::move(fault_); }

  private:
    std::optional<FaultFound> fault_;
};

void readStatus(std::string_view line, Answer& answer, FirstFault& faults) {
    const auto status = readStatusLine(line);
    if (!status) {
        faults.note(
            line.starts_with(STATUS_PREFIX) ? AnswerFault::badStatus : AnswerFault::wrongProtocol,
            widened(line));
        return;
    }
    answer.status = status->code;
    answer.reason = decodeText(status->reason, decodeCodePage(answer.charset));
    if (!status->canonical) {
        faults.note(AnswerFault::badStatus, widened(line));
    }
    const auto phrase = knownReasonPhrase(status->code);
    if (!phrase) {
        faults.note(AnswerFault::unknownStatus, {}, status->code);
    } else if (widened(status->reason) != *phrase) {
        faults.note(AnswerFault::wrongReason, widened(status->reason), status->code);
    }
}

void judgeCharset(std::string_view bytes, const std::vector<std::string_view>& headerLines,
                  const AnswerExpectation& expected, FirstFault& faults) {
    const auto value = charsetLineValue(headerLines);
    if (!value) {
        faults.note(AnswerFault::noCharsetLine);
        return;
    }
    const std::u16string name = widened(*value);
    const auto named = charsetNamed(name);
    if (!named) {
        faults.note(AnswerFault::unknownCharset, name);
        return;
    }
    const bool utf8Instead = expected.utf8Too && *named == UTF_8;
    if (expected.charset && *named != *expected.charset && !utf8Instead) {
        faults.note(AnswerFault::charsetMismatch, name, *expected.charset);
        return;
    }
    if (!followsCharset(bytes, *named)) {
        faults.note(AnswerFault::notTextInCharset, name);
    }
}

}  // namespace

std::optional<std::u16string> Answer::header(std::u16string_view name) const {
    for (const AnswerHeader& line : headers) {
        if (line.name == name && line.value) {
            return line.value;
        }
    }
    return std::nullopt;
}

std::vector<std::u16string> Answer::references() const {
    std::vector<std::u16string> values;
    for (std::size_t i = 0;; ++i) {
        const std::string digits = std::to_string(i);
        const auto value = header(u"Reference" + std::u16string(digits.begin(), digits.end()));
        if (!value) {
            return values;
        }
        values.push_back(*value);
    }
}

AnswerRead readAnswer(std::string_view bytes, const AnswerExpectation& expected) {
    AnswerRead read;
    FirstFault faults;
    if (bytes.empty()) {
        faults.note(AnswerFault::noStatusLine);
        read.fault = faults.take();
        return read;
    }
    const CutLines cut = cutLines(bytes);
    if (!cut.crlfOnly) {
        faults.note(AnswerFault::lineEnding);
    }
    if (cut.lines.size() < 2 || !cut.lines.back().empty()) {
        faults.note(AnswerFault::noClosingLine);
    }
    std::vector<std::string_view> headerLines;
    for (std::size_t i = 1; i < cut.lines.size() && !cut.lines[i].empty(); ++i) {
        headerLines.push_back(cut.lines[i]);
    }
    const auto charsetValue = charsetLineValue(headerLines);
    const auto named = charsetValue ? charsetNamed(widened(*charsetValue)) : std::nullopt;
    read.answer.charset = named.value_or(detectCharset(bytes));
    readStatus(cut.lines.front(), read.answer, faults);
    for (const std::string_view line : headerLines) {
        read.answer.headers.push_back(readHeader(line, read.answer.charset));
        if (!read.answer.headers.back().value) {
            faults.note(AnswerFault::headerWithoutColon, read.answer.headers.back().name);
        }
    }
    judgeCharset(bytes, headerLines, expected, faults);
    read.fault = faults.take();
    return read;
}

std::string_view faultName(AnswerFault fault) {
    static constexpr std::array<std::string_view, 17> NAMES = {
        "no-block",           "impossible-count", "count-mismatch",   "no-terminating-zero",
        "no-status-line",     "line-ending",      "no-closing-line",  "wrong-protocol",
        "bad-status",         "unknown-status",   "wrong-reason",     "header-without-colon",
        "no-charset-line",    "unknown-charset",  "charset-mismatch", "not-text-in-charset",
        "out-of-writers-form"};
    return NAMES.at(static_cast<std::size_t>(fault));
}

std::optional<std::u16string> textIn(std::string_view bytes, CharsetIndex charset) {
    if (!followsCharset(bytes, charset)) {
        return std::nullopt;
    }
    return charset == UTF_8 ? decodeUtf8(bytes) : decodeText(bytes, decodeCodePage(charset));
}

bool systemConverts(CharsetIndex charset) {
    return !encodeText(u"A", encodeCodePage(charset)).empty();
}

std::string statusOnlyAnswer(CharsetIndex charset, std::int32_t status) {
    const std::u16string_view name = charsetName(charset);
    const std::u16string_view phrase = statusText(status);
    return "PLUGIN/2.0 " + std::to_string(status) + " " +
           std::string(phrase.begin(), phrase.end()) +
           "\r\nCharset: " + std::string(name.begin(), name.end()) + "\r\n\r\n";
}

}  // namespace chatterwick::hostkit
