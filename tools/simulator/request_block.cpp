/*
 * Builds the bytes of a request from parsed session lines. The charset is found first, from a
 * preview of the whole block, because it decides the code page in which the text pieces are then
 * encoded; raw byte pieces are copied through unchanged. Normal and raw requests share this path
 * and differ in the lines added and the line end. Text that would not survive encoding stops the
 * build with an error that carries a session line number.
 */
#include "tools/simulator/request_block.h"

#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

// The leading space parts the mark from the method, so it can be appended directly: "GET" becomes
// "GET PLUGIN/2.0".
constexpr std::u16string_view PROTOCOL_MARK = u" PLUGIN/2.0";

// The mark has to lie whole inside one text piece; raw byte pieces are not searched.
bool namesProtocol(const EscapedLine& line) {
    for (const LinePiece& piece : line) {
        if (!piece.isRawBytes && piece.text.find(PROTOCOL_MARK) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

// The block with its text in UTF-8: enough to find the ASCII charset marker
// the way the plug-in does.
CharsetIndex charsetOf(const std::vector<SessionLine>& lines, std::string_view lineEnd) {
    std::string preview;
    for (const SessionLine& line : lines) {
        for (const LinePiece& piece : line.pieces) {
            preview += piece.isRawBytes ? piece.bytes : encodeUtf8(piece.text);
        }
        preview += lineEnd;
    }
    return detectCharset(preview);
}

std::string cannotWrite(CharsetIndex charset, unsigned codePage) {
    std::string message = "this text cannot be written in " + charsetLabel(charset);
    // Encoding a plain "A" is a probe: if even that gives nothing, the converter is missing and
    // the text is not to blame, so the message says so.
    if (encodeText(u"A", codePage).empty()) {
        message += " (this system has no converter for code page " + std::to_string(codePage) + ")";
    }
    return message;
}

// Stops at the first piece that cannot be encoded. The block then holds just the bytes before it,
// so callers must look at error before they use the block.
BuiltBlock encodeLines(const std::vector<SessionLine>& lines, std::string_view lineEnd) {
    BuiltBlock built;
    built.block.charset = charsetOf(lines, lineEnd);
    const unsigned codePage = encodeCodePage(built.block.charset);
    for (const SessionLine& line : lines) {
        for (const LinePiece& piece : line.pieces) {
            if (piece.isRawBytes) {
                built.block.bytes += piece.bytes;
                continue;
            }
            const auto bytes = encodeExactly(piece.text, codePage);
            if (!bytes) {
                built.error = BlockError{line.number, cannotWrite(built.block.charset, codePage)};
                return built;
            }
            built.block.bytes += *bytes;
        }
        built.block.bytes += lineEnd;
    }
    return built;
}

}  // namespace

// Encodes, decodes again and compares, which catches a code page that puts a substitute for a
// character it lacks: a letter turned into "?" comes back as "?" and does not match. Empty text is
// answered first, since an empty result from encodeText otherwise counts as failure.
std::optional<std::string> encodeExactly(std::u16string_view text, unsigned codePage) {
    if (text.empty()) {
        return std::string();
    }
    std::string bytes = encodeText(text, codePage);
    if (bytes.empty() || decodeText(bytes, codePage) != text) {
        return std::nullopt;
    }
    return bytes;
}

std::string charsetLabel(CharsetIndex charset) {
    return encodeUtf8(charsetName(charset));
}

BuiltBlock buildRequestBlock(const std::vector<SessionLine>& lines, std::u16string_view method,
                             int commandLine) {
    std::vector<SessionLine> complete;
    // The test for no lines must come first, as front() needs an element. With no lines and the
    // method GET, the block becomes "GET PLUGIN/2.0", CR LF, and one more CR LF.
    if (lines.empty() || !namesProtocol(lines.front().pieces)) {
        std::u16string requestLine(method);
        requestLine += PROTOCOL_MARK;
        complete.push_back({commandLine, {LinePiece{false, requestLine, {}}}});
    }
    complete.insert(complete.end(), lines.begin(), lines.end());
    complete.push_back({commandLine, {}});  // the closing empty line
    return encodeLines(complete, "\r\n");
}

BuiltBlock buildRawBlock(const std::vector<SessionLine>& lines) {
    return encodeLines(lines, "");
}

}  // namespace chatterwick::tool
