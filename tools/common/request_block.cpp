/*
 * Encodes session lines in two passes: a UTF-8 preview of the whole block settles the charset,
 * then each line is encoded in it and checked by decoding it back. The first text that fails ends
 * the work and is reported with its session line's number. A request block gets a method line in
 * front and an empty line behind for these passes, and its encoded lines then go to the composer;
 * a raw block is just the lines joined.
 */
#include "tools/common/request_block.h"

#include "hostkit/request_text.h"
#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr std::u16string_view PROTOCOL_MARK = u" PLUGIN/2.0";

// Each text piece is searched by itself, so a mark interrupted by a raw byte does not count.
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
    // When even a plain A fails, the converter is missing and the text is not to blame.
    if (encodeText(u"A", codePage).empty()) {
        message += " (this system has no converter for code page " + std::to_string(codePage) + ")";
    }
    return message;
}

struct EncodedLines {
    CharsetIndex charset = SHIFT_JIS;
    std::vector<std::string> lines;
    std::optional<BlockError> error;
};

// Each line's text in the charset the block names; \xHH bytes as they are.
EncodedLines encodeLines(const std::vector<SessionLine>& lines, std::string_view lineEnd) {
    EncodedLines encoded;
    encoded.charset = charsetOf(lines, lineEnd);
    const unsigned codePage = encodeCodePage(encoded.charset);
    for (const SessionLine& line : lines) {
        std::string& bytes = encoded.lines.emplace_back();
        for (const LinePiece& piece : line.pieces) {
            const auto pieceBytes =
                piece.isRawBytes ? std::optional(piece.bytes) : encodeExactly(piece.text, codePage);
            if (!pieceBytes) {
                encoded.error = BlockError{line.number, cannotWrite(encoded.charset, codePage)};
                return encoded;
            }
            bytes += *pieceBytes;
        }
    }
    return encoded;
}

}  // namespace

std::optional<std::string> encodeExactly(std::u16string_view text, unsigned codePage) {
    // Returned early because an empty result from the encoder counts as failure below.
    if (text.empty()) {
        return std::string();
    }
    std::string bytes = encodeText(text, codePage);
    // A converter may write a substitute for a character the code page lacks; decoding back shows
    // the difference.
    if (bytes.empty() || decodeText(bytes, codePage) != text) {
        return std::nullopt;
    }
    return bytes;
}

BuiltBlock buildRequestBlock(const std::vector<SessionLine>& lines, std::u16string_view method,
                             int commandLine) {
    const bool ownRequestLine = !lines.empty() && namesProtocol(lines.front().pieces);
    std::vector<SessionLine> complete;
    // The method goes through the encoding too, so that it is blamed on the
    // command's line; the request line it stands in is the composer's.
    complete.push_back({commandLine, {LinePiece{false, std::u16string(method), {}}}});
    complete.insert(complete.end(), lines.begin(), lines.end());
    complete.push_back({commandLine, {}});  // the closing empty line, for the charset's preview
    EncodedLines encoded = encodeLines(complete, "\r\n");
    if (encoded.error) {
        return {{{}, encoded.charset}, encoded.error};
    }
    hostkit::RequestText request{.method = encoded.lines.front()};
    // Two session lines make four encoded ones: the method, the two, and the closing line. The
    // range below keeps the middle, less an own request line; with no session lines it is empty.
    const auto first = encoded.lines.begin() + 1;
    if (ownRequestLine) {
        request.requestLine = *first;
    }
    request.extraLines.assign(first + (ownRequestLine ? 1 : 0), encoded.lines.end() - 1);
    return {{hostkit::composeRequest(request), encoded.charset}, std::nullopt};
}

BuiltBlock buildRawBlock(const std::vector<SessionLine>& lines) {
    // The empty line end makes the preview join the lines just as the block does.
    EncodedLines encoded = encodeLines(lines, "");
    BuiltBlock built{{{}, encoded.charset}, encoded.error};
    // After an error these are only the bytes encoded before the failing piece, so check the error
    // before using the block.
    for (const std::string& line : encoded.lines) {
        built.block.bytes += line;
    }
    return built;
}

}  // namespace chatterwick::tool
