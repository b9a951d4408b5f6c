// Request blocks as a host writes them.

#include "hostkit/request_text.h"

#include "protocol/response_writer.h"

namespace chatterwick::hostkit {
namespace {

// The block is written twice: once to count its bytes, once into storage of
// that size, so that a request of many megabytes is held once beside its
// pieces (the hostile-input tests measure the plug-in's memory against it).
void writeRequest(const RequestText& request, RequestWriter& writer) {
    if (request.requestLine) {
        writer.line(*request.requestLine);
    } else {
        writer.requestLine(request.method);
    }
    const auto header = [&writer](std::string_view name, const std::optional<std::string>& value) {
        if (value) {
            writer.header(name, *value);
        }
    };
    header("Charset", request.charset);
    header("Sender", request.sender);
    header("ID", request.id);
    for (std::size_t i = 0; i < request.references.size(); ++i) {
        writer.reference(i, request.references[i]);
    }
    for (const std::string& extra : request.extraLines) {
        writer.line(extra);
    }
    if (request.closingLine) {
        writer.closingLine();
    }
    writer.append(request.trailingBytes);
}

}  // namespace

void RequestWriter::append(std::string_view bytes) {
    size_ += bytes.size();
    if (block_ != nullptr) {
        *block_ += bytes;
    }
}

void RequestWriter::endLine() {
    append("\r\n");
}

void RequestWriter::line(std::string_view bytes) {
    append(bytes);
    endLine();
}

void RequestWriter::requestLine(std::string_view method) {
    append(method);
    line(" PLUGIN/2.0");
}

void RequestWriter::beginHeader(std::string_view name) {
    append(name);
    append(": ");
}

void RequestWriter::header(std::string_view name, std::string_view value) {
    beginHeader(name);
    line(value);
}

void RequestWriter::reference(std::size_t index, std::string_view value) {
    header("Reference" + std::to_string(index), value);
}

std::string composeRequest(const RequestText& request) {
    RequestWriter counter;
    writeRequest(request, counter);
    std::string block;
    block.reserve(counter.size());
    RequestWriter writer(block);
    writeRequest(request, writer);
    return block;
}

std::string charsetLabel(CharsetIndex charset) {
    const std::u16string_view name = charsetName(charset);
    return std::string(name.begin(), name.end());
}

}  // namespace chatterwick::hostkit
