#include "checks/response_form.h"

#include <array>
#include <optional>

#include "protocol/text_conversion.h"

namespace chatterwick::robustness {
namespace {

struct CharsetMarker {
    std::string_view marker;
    std::u16string_view name;
};

constexpr std::array<CharsetMarker, 4> CHARSETS = {{
    {"\ncharset: shift_jis", u"Shift_JIS"},
    {"\ncharset: iso-2022-jp", u"ISO-2022-JP"},
    {"\ncharset: euc-jp", u"EUC-JP"},
    {"\ncharset: utf-8", u"UTF-8"},
}};

struct Phrase {
    std::int32_t code;
    std::string_view text;
};

constexpr std::array<Phrase, 21> PHRASES = {{
    {200, "OK"},
    {204, "No Content"},
    {210, "Break"},
    {300, "Communicate"},
    {311, "Not Enough"},
    {312, "Advice"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {420, "Refuse"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {510, "Not Local IP"},
    {511, "In Black List"},
    {512, "Invisible"},
}};

std::string_view phraseOf(std::int32_t code) {
    for (const Phrase& phrase : PHRASES) {
        if (phrase.code == code) {
            return phrase.text;
        }
    }
    return "Unknown Error";
}

std::u16string widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Decimal as the writer puts it: an optional "-", no leading zeros.
std::optional<std::int64_t> readDecimal(std::u16string_view digits) {
    const bool negative = startsWith(digits, u"-");
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char16_t unit : digits) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (unit - u'0');
    }
    return negative ? -value : value;
}

// The lines of the text, when every CR and LF in it is part of a CR LF pair
// and the text ends with one.
std::optional<std::vector<std::u16string_view>> crlfLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            return std::nullopt;  // an LF without its CR
        }
        if (text[i] == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n') {
                return std::nullopt;
            }
            lines.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (start != text.size()) {
        return std::nullopt;  // a last line without its CR LF
    }
    return lines;
}

std::string readStatusLine(std::u16string_view line, ParsedResponse& response) {
    constexpr std::u16string_view HEAD = u"PLUGIN/2.0 ";
    if (!startsWith(line, HEAD)) {
        return "the status line does not begin with PLUGIN/2.0";
    }
    line.remove_prefix(HEAD.size());
    const std::size_t space = line.find(u' ');
    const auto code = readDecimal(line.substr(0, space));
    if (space == std::u16string_view::npos || !code) {
        return "the status line has no status code";
    }
    response.status = static_cast<std::int32_t>(*code);
    if (line.substr(space + 1) != widen(phraseOf(response.status))) {
        return "the reason phrase does not fit the status code";
    }
    return {};
}

std::string readVersionForm(const std::vector<std::u16string_view>& lines,
                            ParsedResponse& response) {
    response.versionForm = true;
    if (lines.size() != 4 || !lines[3].empty()) {
        return "the version answer has other lines than Value and the empty line";
    }
    response.value = std::u16string(lines[2].substr(6));
    return {};
}

// Reference lines in order, then Target, Event (EventOption), Script
// (ScriptOption), each at most once, then the empty line.
std::string readFullForm(const std::vector<std::u16string_view>& lines, ParsedResponse& response) {
    std::size_t i = 2;
    for (;; ++i) {
        if (i >= lines.size()) {
            return "no closing empty line";
        }
        std::u16string reference = u"Reference" + widen(std::to_string(response.references.size()));
        reference += u": ";
        if (!startsWith(lines[i], reference)) {
            break;
        }
        response.references.emplace_back(lines[i].substr(reference.size()));
    }
    auto optionalHeader = [&](std::u16string_view name) -> std::optional<std::u16string_view> {
        if (i + 1 < lines.size() && startsWith(lines[i], name) && lines[i].size() > name.size()) {
            return lines[i++].substr(name.size());
        }
        return std::nullopt;
    };
    optionalHeader(u"Target: ");
    if (const auto event = optionalHeader(u"Event: ")) {
        response.event = std::u16string(*event);
        if (i + 1 < lines.size() && lines[i] == u"EventOption: notify") {
            response.eventNotify = true;
            ++i;
        }
    }
    if (optionalHeader(u"Script: ") && i + 1 < lines.size() &&
        startsWith(lines[i], u"ScriptOption: ")) {
        ++i;
    }
    if (i + 1 != lines.size() || !lines[i].empty()) {
        return "a line that the full form does not have, or no closing empty line";
    }
    return {};
}

}  // namespace

CharsetIndex charsetNamedBy(std::string_view requestBytes) {
    std::string lowered(requestBytes);
    for (char& byte : lowered) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    for (std::size_t index = 0; index < CHARSETS.size(); ++index) {
        if (lowered.find(CHARSETS[index].marker) != std::string::npos) {
            return static_cast<CharsetIndex>(index);
        }
    }
    return SHIFT_JIS;
}

ResponseCheck checkResponse(std::string_view requestBytes, std::string_view responseBytes) {
    ResponseCheck check;
    const CharsetIndex charset = charsetNamedBy(requestBytes);
    const std::u16string text = decodeText(responseBytes, decodeCodePage(charset));
    const auto lines = crlfLines(text);
    if (!lines) {
        check.problem = "a line is not ended by CR LF";
        return check;
    }
    if (lines->size() < 3) {
        check.problem = "fewer lines than a status line, a Charset line and the empty line";
        return check;
    }
    check.problem = readStatusLine((*lines)[0], check.response);
    if (!check.problem.empty()) {
        return check;
    }
    const std::u16string_view charsetLine = (*lines)[1];
    if (charsetLine == u"Charset: UTF-8" && startsWith((*lines)[2], u"Value:")) {
        check.problem = readVersionForm(*lines, check.response);
    } else if (charsetLine == u"Charset: " + std::u16string(CHARSETS[charset].name)) {
        check.problem = readFullForm(*lines, check.response);
    } else {
        check.problem = "the Charset line names another charset than the request's";
    }
    return check;
}

std::string statusOnlyResponse(CharsetIndex charset, std::int32_t status) {
    const std::u16string_view name = CHARSETS[static_cast<std::size_t>(charset)].name;
    return "PLUGIN/2.0 " + std::to_string(status) + " " + std::string(phraseOf(status)) +
           "\r\nCharset: " + std::string(name.begin(), name.end()) + "\r\n\r\n";
}

}  // namespace chatterwick::robustness
