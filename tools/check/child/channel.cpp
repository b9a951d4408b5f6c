// The channel's lines, both ways.

#include "tools/check/child/channel.h"

#include <algorithm>

#include "tools/common/json_text.h"

namespace chatterwick::tool {
namespace {

// Builds and parses the channel's text lines: a token, a keyword, then fields parted by blanks.
// Free text travels as hex digits, so blanks and line breaks inside it cannot split a field or a
// line. readChannelLine takes the words in the order the line builders write them, so both sides
// must change together. A line without the token or with an unknown keyword gives nothing, while a
// known keyword with unreadable fields still gives its record, with the content left empty.
constexpr std::string_view STEP = "step";
constexpr std::string_view UNOPENABLE = "unopenable";
constexpr std::string_view RESULT = "result";
constexpr std::string_view FINDING = "finding";
constexpr std::string_view FAULT = "fault";
constexpr std::string_view NOTE = "note";
// Of a finding's text and request, in bytes: both, as hex digits, within
// a line.
constexpr std::size_t FINDING_TEXT = 2400;
// Each byte takes two digits, so text and request together need at most 4800 + 2400 = 7200 digits.
constexpr std::size_t FINDING_REQUEST = 1200;
constexpr std::string_view NONE = "-";

// An empty field would vanish, because the reader skips runs of blanks, and the later fields would
// move up. "-" holds its place and is no hex digit.
std::string textField(std::string_view text) {
    return text.empty() ? std::string(NONE) : hexOf(text);
}

std::optional<std::string> fromTextField(std::string_view digits) {
    if (digits == NONE) {
        return std::string();
    }
    // Only lower-case digits are accepted; 'A' gives -1 and makes the field unreadable.
    const auto value = [](char digit) {
        return digit >= '0' && digit <= '9'   ? digit - '0'
               : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                                              : -1;
    };
    // An empty word means the field is missing, which is an error, unlike "-" for an empty text.
    if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = value(digits[i]);
        const int low = value(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "4a" gives 4 << 4 | 10 = 74, the letter J.
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

// A kind field read: "-" for no kind; unreadable for a name of no kind.
struct KindField {
    bool readable = false;
    std::optional<Kind> kind;
};

KindField fromKindField(std::string_view name) {
    if (name == NONE) {
        return {true, std::nullopt};
    }
    const std::optional<Kind> kind = kindNamed(name);
    return {kind.has_value(), kind};
}

std::string resultFields(const CheckResult& result) {
    // The order is verdict, detail, kind, request, sent, and resultOf must receive the words in
    // that same order.
    return std::string(nameOfVerdict(result.verdict)) + ' ' + textField(result.detail) + ' ' +
           std::string(result.kind ? nameOf(*result.kind) : NONE) + ' ' +
           textField(result.request) + ' ' + textField(result.sent);
}

std::optional<CheckResult> resultOf(std::string_view verdictWord, std::string_view detailWord,
                                    std::string_view kindWord, std::string_view requestWord,
                                    std::string_view sentWord) {
    const auto verdict = verdictNamed(verdictWord);
    auto detail = fromTextField(detailWord);
    const auto kind = fromKindField(kindWord);
    auto request = fromTextField(requestWord);
    auto sent = fromTextField(sentWord);
    // One unreadable field discards the whole result, so a damaged line cannot pass for a verdict.
    if (!verdict || !detail || !kind.readable || !request || !sent) {
        return std::nullopt;
    }
    CheckResult result{*verdict, std::move(*detail)};
    result.kind = kind.kind;
    result.request = std::move(*request);
    result.sent = std::move(*sent);
    return result;
}

}  // namespace

std::string stepLine(std::string_view token, std::string_view where, std::string_view sent) {
    // An empty sent text is left off entirely, and the reader takes the missing word as nothing
    // sent.
    return std::string(token) + ' ' + std::string(STEP) + ' ' + textField(where) +
           (sent.empty() ? std::string() : ' ' + textField(sent));
}

std::string unopenableLine(std::string_view token) {
    return std::string(token) + ' ' + std::string(UNOPENABLE);
}

std::string resultLine(std::string_view token, const CheckResult& result) {
    return std::string(token) + ' ' + std::string(RESULT) + ' ' + resultFields(result);
}

std::string findingLine(std::string_view token, const Finding& finding, bool fault) {
    // The texts are cut before they become hex, so a cut cannot leave half a byte, though it may
    // split a multi-byte character.
    return std::string(token) + ' ' + std::string(FINDING) + ' ' +
           std::string(fault ? FAULT : NOTE) + ' ' + std::string(nameOf(finding.kind)) + ' ' +
           textField(std::string_view(finding.text).substr(0, FINDING_TEXT)) + ' ' +
           textField(std::string_view(finding.request).substr(0, FINDING_REQUEST));
}

void stepLineInHandler(HandlerLine& line, std::string_view token, std::string_view where) {
    // Whatever the caller's line held before is dropped.
    line = {};
    line << token << " " << STEP << " ";
    if (where.empty()) {
        line << NONE;
    }
    // The line break is part of this line, while the functions that return a string leave it out.
    line.hex(where) << "\n";
}

std::optional<ChildLine> readChannelLine(std::string_view line, std::string_view token) {
    // An empty token would be found at the start of any line, so it is refused. The token may
    // stand anywhere, and what comes before it on the line is skipped.
    const std::size_t at = token.empty() ? std::string_view::npos : line.find(token);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(at + token.size());
    const auto word = [&rest]() {
        // At the end of the line find_first_not_of gives npos; the minimum turns that into the
        // remaining length, since removing more than that is undefined. From " step 4a" this takes
        // "step" and leaves " 4a".
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
        const std::string_view taken = rest.substr(0, rest.find(' '));
        rest.remove_prefix(taken.size());
        return taken;
    };
    const std::string_view first = word();
    if (first == STEP) {
        StepTold step{fromTextField(word()), {}};
        if (const std::string_view sent = word(); !sent.empty()) {
            // An unreadable sent text becomes empty, while an unreadable place stays marked as
            // unreadable in the record.
            step.sent = fromTextField(sent).value_or(std::string());
        }
        return step;
    }
    if (first == UNOPENABLE) {
        return UnopenableTold{};
    }
    if (first == RESULT) {
        // The words are taken in separate statements because the order in which call arguments are
        // evaluated is not fixed. Only the last may be read inside the call.
        const std::string_view verdict = word();
        const std::string_view detail = word();
        const std::string_view kind = word();
        const std::string_view request = word();
        return ResultTold{resultOf(verdict, detail, kind, request, word())};
    }
    if (first == FINDING) {
        const std::string_view role = word();
        const auto kind = kindNamed(word());
        auto text = fromTextField(word());
        auto request = fromTextField(word());
        if ((role != FAULT && role != NOTE) || !kind || !text || !request) {
            // When a field is unreadable, any role but "note" counts as a fault, so a garbled role
            // leans to the graver side.
            return FindingTold{role != NOTE, std::nullopt};
        }
        return FindingTold{role == FAULT, Finding{*kind, std::move(*text), std::move(*request)}};
    }
    return std::nullopt;
}

}  // namespace chatterwick::tool
