#include "protocol/response_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "protocol/plugin_context.h"
#include "protocol/status.h"

namespace chatterwick {
namespace {

// What the status line carries when no handler chose a status: a full
// response says there is no content, the version answer carries its value.
constexpr std::int32_t UNSET_STATUS = STATUS_NO_CONTENT;
constexpr std::int32_t UNSET_VERSION_STATUS = STATUS_OK;

// The order is the meaning: charsetName uses the charset as the subscript, so index 3 must stay
// UTF-8.
constexpr std::array<std::u16string_view, 4> CHARSET_NAMES = {u"Shift_JIS", u"ISO-2022-JP",
                                                              u"EUC-JP", u"UTF-8"};

constexpr std::u16string_view CRLF = u"\r\n";
constexpr std::u16string_view PROTOCOL_AND_SPACE = u"PLUGIN/2.0 ";
constexpr std::u16string_view CHARSET_HEADER = u"Charset: ";
constexpr std::u16string_view REFERENCE_NAME = u"Reference";
constexpr std::u16string_view NAME_VALUE_SEPARATOR = u": ";
constexpr std::u16string_view EVENT_OPTION_LINE = u"EventOption: notify\r\n";
constexpr std::u16string_view SCRIPT_OPTION_HEADER = u"ScriptOption: ";
constexpr std::u16string_view VERSION_CHARSET_LINE = u"Charset: UTF-8\r\n";
// Unlike NAME_VALUE_SEPARATOR this has no space after the colon, so the version text follows it
// directly.
constexpr std::u16string_view VERSION_VALUE_HEADER = u"Value:";

// In the number's own width: on a 32-bit target a 64-bit one would be divided
// by a runtime call per digit.
template <typename Number>
void appendDecimal(std::pmr::u16string& text, Number number) {
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    (void)error;  // 24 characters hold every 64-bit value
    std::array<char16_t, 24> units{};
    const auto count = static_cast<std::size_t>(end - digits.data());
    std::copy(digits.data(), end, units.begin());
    text.append(units.data(), count);
}

// Status 204 gives "PLUGIN/2.0 204 No Content" and CR LF.
void appendStatusLine(std::pmr::u16string& text, std::int32_t status) {
    text += PROTOCOL_AND_SPACE;
    appendDecimal(text, status);
    text += u' ';
    text += statusText(status);
    text += CRLF;
}

// A reference value goes on one line: every CR LF pair, then every remaining
// CR or LF, becomes one LIST_SEPARATOR. One left-to-right pass gives the
// same; the runs between line breaks are appended whole.
void appendSingleLine(std::pmr::u16string& text, std::u16string_view value) {
    // The start of the run not yet copied. For "a", CR, LF, LF, "b" the pair at 1 and 2 gives one
    // separator and moves it to 3, the lone LF at 3 gives a second and moves it to 4, and "b" is
    // left as the tail.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i];
        if (unit != u'\r' && unit != u'\n') {
            continue;
        }
        text.append(value.substr(runStart, i - runStart));
        // Steps over the LF of a pair, which would otherwise count as a break of its own and give
        // a second separator.
        if (unit == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') {
            ++i;
        }
        text += LIST_SEPARATOR;
        runStart = i + 1;
    }
    // When the value ends in a line break, runStart equals its size; substr allows that and yields
    // an empty tail.
    text.append(value.substr(runStart));
}

// A further header line, made single-line as a reference value is; left out
// when its name or its value is empty.
void appendExtraHeader(std::pmr::u16string& text, const HeaderLine& header) {
    // Tested before the line breaks are replaced, so a value of nothing but CR LF is still
    // written, as one separator.
    if (header.name.empty() || header.value.empty()) {
        return;
    }
    appendSingleLine(text, header.name);
    text += NAME_VALUE_SEPARATOR;
    appendSingleLine(text, header.value);
    text += CRLF;
}

std::u16string_view scriptOptionText(std::int32_t option) {
    switch (option) {
        case 1:
            return u"notranslate";
        case 2:
            return u"nobreak";
        case 3:
            return u"notranslate,nobreak";
        default:
            return {};
    }
}

// A guess for reserve, not a bound: the string still grows if it falls short. In a TextRoom,
// growth leaves the outgrown buffer occupied until the room is dropped, so one good guess saves
// space as well as copying. The 20 per reference covers the name (9), ": " and CR LF (4) and up to
// 7 digits; the 4 per further line is ": " and CR LF.
std::size_t estimatedLength(const Response& response) {
    std::size_t length =
        64 + response.target.size() + response.event.size() + response.script.size();
    for (const auto& reference : response.references) {
        length += 20 + reference.size();
    }
    for (const auto& header : response.extraHeaders) {
        length += 4 + header.name.size() + header.value.size();
    }
    return length;
}

// Appends "name: value\r\n" when the value is not empty; says whether it did.
bool writeHeader(std::pmr::u16string& text, std::u16string_view name, std::u16string_view value) {
    if (value.empty()) {
        return false;
    }
    text += name;
    text += NAME_VALUE_SEPARATOR;
    text += value;
    text += CRLF;
    return true;
}

void appendResponse(std::pmr::u16string& text, const Response& response) {
    text.reserve(estimatedLength(response));
    appendStatusLine(text, response.status.value_or(UNSET_STATUS));
    text += CHARSET_HEADER;
    text += charsetName(response.charset);
    text += CRLF;
    for (std::size_t i = 0; i < response.references.size(); ++i) {
        text += REFERENCE_NAME;
        appendDecimal(text, i);
        text += NAME_VALUE_SEPARATOR;
        appendSingleLine(text, response.references[i]);
        text += CRLF;
    }
    writeHeader(text, u"Target", response.target);
    if (writeHeader(text, u"Event", response.event) && response.eventOption == 1) {
        text += EVENT_OPTION_LINE;
    }
    if (writeHeader(text, u"Script", response.script) && response.scriptOption != 0) {
        text += SCRIPT_OPTION_HEADER;
        text += scriptOptionText(response.scriptOption);
        text += CRLF;
    }
    for (const auto& header : response.extraHeaders) {
        appendExtraHeader(text, header);
    }
    text += CRLF;
}

void appendVersionResponse(std::pmr::u16string& text, const Response& response,
                           std::u16string_view versionText) {
    // The fixed text fits in 64: with status 500 it is 38 for the status line, 16 for Charset, 6
    // for "Value:" and 4 for the two line ends.
    text.reserve(64 + versionText.size());
    appendStatusLine(text, response.status.value_or(UNSET_VERSION_STATUS));
    text += VERSION_CHARSET_LINE;
    text += VERSION_VALUE_HEADER;
    text += versionText;
    text += CRLF;
    text += CRLF;
}

}  // namespace

std::u16string_view charsetName(CharsetIndex charset) {
    // Both ends are checked before the cast, since a negative charset would turn into a huge
    // subscript.
    if (charset < 0 || charset >= static_cast<CharsetIndex>(CHARSET_NAMES.size())) {
        return u"unknown charset";
    }
    return CHARSET_NAMES[static_cast<std::size_t>(charset)];
}

std::pmr::u16string writeResponse(const Response& response, std::pmr::memory_resource& room) {
    std::pmr::u16string text(&room);
    appendResponse(text, response);
    return text;
}

std::pmr::u16string writeVersionResponse(const Response& response, std::u16string_view versionText,
                                         std::pmr::memory_resource& room) {
    std::pmr::u16string text(&room);
    appendVersionResponse(text, response, versionText);
    return text;
}

}  // namespace chatterwick
