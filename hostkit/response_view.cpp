// Reads a response block: status line, headers, lines.

#include "hostkit/response_view.h"

#include "hostkit/answer_form.h"
#include "protocol/text_conversion.h"

namespace chatterwick::hostkit {
namespace {

// "Name: value", and "Value:text" of the version answer, which has no blank.
ResponseHeader readHeader(std::u16string_view line) {
    // Only the first colon splits, so "A: b:c" gives the name "A" and the value "b:c". A colon at
    // the end gives an empty value, not nullopt.
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos) {
        return {std::u16string(line), std::nullopt};
    }
    std::u16string_view value = line.substr(colon + 1);
    // One blank at most is removed; further ones belong to the value.
    if (value.starts_with(u' ')) {
        value.remove_prefix(1);
    }
    return {std::u16string(line.substr(0, colon)), std::u16string(value)};
}

}  // namespace

// "a\r\n\r\nb" gives "a", "" and "b"; "a\r\n" gives just "a", and an empty text gives no lines.
std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // The bound is tested before the next unit is read, as a CR may be the last one.
        const bool pair = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
        start = end + (pair ? 2 : 1);
    }
    return lines;
}

ResponseView readResponse(std::string_view bytes) {
    ResponseView view;
    // The charset is found in the raw bytes first, because decoding needs its code page.
    view.charset = detectCharset(bytes);
    view.lines = splitLines(decodeText(bytes, decodeCodePage(view.charset)));
    if (view.lines.empty()) {
        return view;
    }
    // If the first line is no status line, status stays nullopt, yet the headers are still read.
    if (const auto status = readStatusLine(view.lines.front())) {
        view.status = status->code;
        view.reason = status->reason;
    }
    for (std::size_t i = 1; i < view.lines.size() && !view.lines[i].empty(); ++i) {
        view.headers.push_back(readHeader(view.lines[i]));
    }
    return view;
}

}  // namespace chatterwick::hostkit
