// Request blocks as a host writes them.

#include "hostkit/request_text.h"

#include "protocol/response_writer.h"

namespace chatterwick::hostkit {
namespace {

constexpr std::string_view CRLF = "\r\n";

void addLine(std::string& block, std::string_view line) {
    block += line;
    block += CRLF;
}

void addHeader(std::string& block, std::string_view name, const std::optional<std::string>& value) {
    if (value) {
        addLine(block, std::string(name) + ": " + *value);
    }
}

}  // namespace

std::string composeRequest(const RequestText& request) {
    std::string block;
    addLine(block, request.requestLine.value_or(request.method + " PLUGIN/2.0"));
    addHeader(block, "Charset", request.charset);
    addHeader(block, "Sender", request.sender);
    addHeader(block, "ID", request.id);
    for (std::size_t i = 0; i < request.references.size(); ++i) {
        addLine(block, "Reference" + std::to_string(i) + ": " + request.references[i]);
    }
    for (const std::string& line : request.extraLines) {
        addLine(block, line);
    }
    if (request.closingLine) {
        block += CRLF;
    }
    return block + request.trailingBytes;
}

std::string charsetLabel(CharsetIndex charset) {
    const std::u16string_view name = charsetName(charset);
    return std::string(name.begin(), name.end());
}

}  // namespace chatterwick::hostkit
