#include "tools/common/expectation.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "tools/common/escapes.h"
#include "tools/common/utf8.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

constexpr std::string_view CONTAINS = "contains ";

Expectation expectationOf(Expected what, std::u16string name = {}) {
    Expectation expectation;
    expectation.what = what;
    expectation.name = std::move(name);
    return expectation;
}

std::string_view withoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The first word and the rest, without the blanks between.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
    text = withoutBlanks(text);
    const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
    return {text.substr(0, end), withoutBlanks(text.substr(end))};
}

// The text of escaped words; a byte escape stands for the character of its value.
std::optional<std::u16string> unescaped(std::string_view words, std::string& error) {
    EscapeResult read = readEscapes(words);
    if (!read.error.empty()) {
        error = read.error;
        return std::nullopt;
    }
    std::u16string text;
    for (const LinePiece& piece : read.pieces) {
        if (!piece.isRawBytes) {
            text += piece.text;
            continue;
        }
        for (const char byte : piece.bytes) {
            text += static_cast<char16_t>(static_cast<unsigned char>(byte));
        }
    }
    return text;
}

// "contains TEXT" or "TEXT" (only "TEXT" when exact), into the expectation.
ExpectationRead withText(Expectation expectation, std::string_view words, bool exact = false) {
    if (!exact && words.starts_with(CONTAINS)) {
        expectation.match = Match::Contains;
        words = withoutBlanks(words.substr(CONTAINS.size()));
    }
    std::string error;
    auto text = unescaped(words, error);
    if (!text) {
        return {std::nullopt, error};
    }
    expectation.text = std::move(*text);
    return {std::move(expectation), {}};
}

ExpectationRead headerExpectation(std::string_view words) {
    const std::size_t colon = words.find(':');
    const std::size_t blank = words.find_first_of(" \t");
    Expectation expectation = expectationOf(Expected::Header);
    std::string_view name;
    std::string_view rest;
    const bool exact =
        colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank);
    if (exact) {
        name = words.substr(0, colon);
        rest = words.substr(colon + 1);
        if (rest.starts_with(' ')) {
            rest.remove_prefix(1);
        }
    } else {
        std::tie(name, rest) = firstWord(words);
        if (!rest.starts_with(CONTAINS)) {
            return {std::nullopt, "expect header takes NAME: TEXT or NAME contains TEXT"};
        }
    }
    const auto nameText = decodeUtf8(name);
    if (!nameText || nameText->empty()) {
        return {std::nullopt, "expect header needs the line's name"};
    }
    expectation.name = *nameText;
    return withText(std::move(expectation), rest, exact);
}

ExpectationRead statusExpectation(std::string_view words) {
    if (words.empty()) {
        return {std::nullopt, "expect status takes a code (204) or its phrase (No Content)"};
    }
    return withText(expectationOf(Expected::Status), words);
}

ExpectationRead messengerExpectation(std::string_view words) {
    if (words == "off") {
        Expectation expectation = expectationOf(Expected::Messenger);
        expectation.off = true;
        return {std::move(expectation), {}};
    }
    return withText(expectationOf(Expected::Messenger), words);
}

bool matches(const Expectation& expectation, std::u16string_view got) {
    return expectation.match == Match::Exact ? got == expectation.text
                                             : got.find(expectation.text) != std::u16string::npos;
}

std::string quoted(std::u16string_view text) {
    return '"' + visibleText(text) + '"';
}

std::string expectedWords(const Expectation& expectation) {
    const std::string how = expectation.match == Match::Contains ? " contains " : " ";
    switch (expectation.what) {
        case Expected::Status:
            return "status " + visibleText(expectation.text);
        case Expected::Header:
            return "header " + visibleText(expectation.name) +
                   (expectation.match == Match::Contains ? " contains " : ": ") +
                   quoted(expectation.text);
        case Expected::Messenger:
            return expectation.off ? std::string("messenger off")
                                   : "messenger" + how + quoted(expectation.text);
        case Expected::NoMessage:
            break;
    }
    return "no message";
}

Judgement judgeStatus(const Expectation& expectation, const hostkit::Answer& answer) {
    if (!answer.status) {
        return {false, {}, "no status line"};
    }
    const std::string code = std::to_string(*answer.status);
    const std::u16string codeText(code.begin(), code.end());
    return {expectation.text == codeText || expectation.text == answer.reason,
            {},
            code + ' ' + visibleText(answer.reason)};
}

Judgement judgeHeader(const Expectation& expectation, const hostkit::Answer& answer) {
    const std::optional<std::u16string> value = answer.header(expectation.name);
    if (!value) {
        return {false, {}, "no " + visibleText(expectation.name) + " line"};
    }
    return {matches(expectation, *value), {}, quoted(*value)};
}

Judgement judgeMessages(const Expectation& expectation, const StepGave& gave) {
    if (expectation.what == Expected::NoMessage) {
        return {gave.messages.empty(),
                {},
                std::to_string(gave.messages.size()) +
                    (gave.messages.size() == 1 ? " message" : " messages")};
    }
    if (gave.messages.empty()) {
        return {false, {}, "no message"};
    }
    const std::u16string& last = gave.messages.back();
    const auto fields = hostkit::readStatusFields(last);
    if (fields && !fields->on) {
        return {expectation.off, {}, "off"};
    }
    const std::u16string shown = shownByMessenger(last);
    return {!expectation.off && matches(expectation, shown), {}, quoted(shown)};
}

}  // namespace

ExpectationRead readExpectation(std::string_view words) {
    const auto [what, rest] = firstWord(words);
    if (what == "status") {
        return statusExpectation(rest);
    }
    if (what == "header") {
        return headerExpectation(rest);
    }
    if (what == "value") {
        return withText(expectationOf(Expected::Header, u"Value"), rest);
    }
    if (what == "messenger") {
        return messengerExpectation(rest);
    }
    if (what == "no" && rest == "message") {
        return {expectationOf(Expected::NoMessage), {}};
    }
    return {std::nullopt,
            "expect takes status, header, value, messenger or no message (see --help)"};
}

Judgement judge(const Expectation& expectation, const StepGave& gave) {
    Judgement judgement;
    if (expectation.ofAnAnswer()) {
        judgement = gave.answer ? (expectation.what == Expected::Status
                                       ? judgeStatus(expectation, *gave.answer)
                                       : judgeHeader(expectation, *gave.answer))
                                : Judgement{false, {}, "no response block"};
    } else {
        judgement = judgeMessages(expectation, gave);
    }
    judgement.expected = expectedWords(expectation);
    return judgement;
}

std::string unmetWords(const Judgement& judgement) {
    return "expected " + judgement.expected + ", got " + judgement.got;
}

std::u16string shownText(const hostkit::StatusFields& fields) {
    std::u16string shown = fields.format;
    const std::size_t slot = shown.find(u"{0}");
    if (slot != std::u16string::npos) {
        shown.replace(slot, 3, fields.itemsText);
    }
    return shown;
}

std::u16string shownByMessenger(std::u16string_view text) {
    const auto fields = hostkit::readStatusFields(text);
    if (!fields) {
        return std::u16string(text);
    }
    return fields->on ? shownText(*fields) : u"off";
}

}  // namespace chatterwick::tool
