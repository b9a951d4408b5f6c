#pragma once
// The one composer of request blocks, as a host writes them:
//
//   <method> PLUGIN/2.0         the request line
//   Charset: <charset>          each header only when it is given
//   Sender: <sender>
//   ID: <id>
//   Reference<n>: <value>       n from 0
//   <extra line>                as it is given
//   (empty line)
//
// every line ended by CR LF. Every piece is bytes, already in the request's
// charset; hostile cases set their own request line, leave the closing empty
// line out or add raw bytes after it.
//
//   composeRequest({.method = "NOTIFY", .charset = "UTF-8", .id = "OnGhostBoot",
//                   .references = {"0", "Emily"}});

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/charset.h"

namespace chatterwick::hostkit {

// Each member has its initializer, so that a designated initializer may
// leave any of them out.
struct RequestText {
    std::string method = "GET";
    std::optional<std::string> charset = {};
    std::optional<std::string> sender = {};
    std::optional<std::string> id = {};
    std::vector<std::string> references = {};
    std::vector<std::string> extraLines = {};
    // Instead of "<method> PLUGIN/2.0" (a request line without the protocol, say).
    std::optional<std::string> requestLine = {};
    bool closingLine = true;
    std::string trailingBytes = {};  // after everything else
};

std::string composeRequest(const RequestText& request);

// The same grammar written piece by piece onto the end of a block, for
// blocks of many megabytes that a caller writes into storage it reserved
// (a value may be written in pieces between beginHeader and endLine).
// Without a block it only counts the bytes it would write.
class RequestWriter {
  public:
    RequestWriter() = default;
    explicit RequestWriter(std::string& block) : block_(&block) {}

    void requestLine(std::string_view method);  // "<method> PLUGIN/2.0"
    void line(std::string_view bytes);          // a line as it is
    void header(std::string_view name, std::string_view value);
    void reference(std::size_t index, std::string_view value);
    void beginHeader(std::string_view name);  // "<name>: "
    void append(std::string_view bytes);
    void endLine();
    void closingLine() { endLine(); }

    // The bytes written (or counted) so far.
    std::size_t size() const { return size_; }

  private:
    std::string* block_ = nullptr;
    std::size_t size_ = 0;
};

// The charset's name as a Charset line spells it ("Shift_JIS", "UTF-8", ...).
std::string charsetLabel(CharsetIndex charset);

}  // namespace chatterwick::hostkit
