/*
 * Judges an answer block, and builds the barest one for exact comparison. checkResponse decodes
 * the bytes in the request's charset, cuts them into lines and passes the first to readStatusLine;
 * the second and third then choose between readVersionForm and readFullForm. Each reader fills the
 * one ParsedResponse as it goes and returns its first problem as text, an empty string meaning
 * none, so fields read before a problem stay filled. statusOnlyResponse works the other way and
 * writes the bytes of an answer with no header but Charset.
 */
#include "checks/response_form.h"

#include <array>
#include <optional>

#include "hostkit/answer_form.h"
#include "protocol/response_writer.h"
#include "protocol/status.h"
#include "protocol/text_conversion.h"

namespace chatterwick::robustness {
namespace {

// One unit per char, so the text must be ASCII.
std::u16string widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string readStatusLine(std::u16string_view line, ParsedResponse& response) {
    const auto status = hostkit::readStatusLine(line);
    if (!startsWith(line, u"PLUGIN/2.0 ")) {
        return "the status line does not begin with PLUGIN/2.0";
    }
    if (!status || !status->canonical) {
        return "the status line has no status code";
    }
    response.status = status->code;
    if (status->reason != statusText(response.status)) {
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
    // Drops the six units of "Value:", which the caller has matched; a space after the colon would
    // stay in the value.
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
        // The number looked for is the count read so far: after Reference0, a Reference2 ends the
        // loop and is then rejected by the check at the end.
        std::u16string reference = u"Reference" + widen(std::to_string(response.references.size()));
        reference += u": ";
        if (!startsWith(lines[i], reference)) {
            break;
        }
        response.references.emplace_back(lines[i].substr(reference.size()));
    }
    auto optionalHeader = [&](std::u16string_view name) -> std::optional<std::u16string_view> {
        // i moves on only when the header matches with a non-empty value and another line follows,
        // so lines[i] stays valid afterwards.
        if (i + 1 < lines.size() && startsWith(lines[i], name) && lines[i].size() > name.size()) {
            return lines[i++].substr(name.size());
        }
        return std::nullopt;
    };
    // Target's value is dropped; the call is there to step over the line.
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

ResponseCheck checkResponse(std::string_view requestBytes, std::string_view responseBytes) {
    ResponseCheck check;
    const CharsetIndex charset = detectCharset(requestBytes);
    const std::u16string text = decodeText(responseBytes, decodeCodePage(charset));
    const auto lines = hostkit::crlfLines(text);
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
    // For a UTF-8 request both forms have the same Charset line, so the third line decides: the
    // full form has no Value header.
    if (charsetLine == u"Charset: UTF-8" && startsWith((*lines)[2], u"Value:")) {
        check.problem = readVersionForm(*lines, check.response);
    } else if (charsetLine == u"Charset: " + std::u16string(charsetName(charset))) {
        check.problem = readFullForm(*lines, check.response);
    } else {
        check.problem = "the Charset line names another charset than the request's";
    }
    return check;
}

std::string statusOnlyResponse(CharsetIndex charset, std::int32_t status) {
    const std::u16string_view name = charsetName(charset);
    const std::u16string_view phrase = statusText(status);
    return "PLUGIN/2.0 " + std::to_string(status) + " " +
           std::string(phrase.begin(), phrase.end()) +
           "\r\nCharset: " + std::string(name.begin(), name.end()) + "\r\n\r\n";
}

}  // namespace chatterwick::robustness
