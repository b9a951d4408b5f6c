/*
 * Builds request texts in two stages: shape functions assemble a method and UTF-16 header lines,
 * and the block functions encode such a shape into bytes for one charset. The same shape can thus
 * be sent under several charsets and under either request line. The shapes rely on header order,
 * since some callers overwrite a header by its position. The path generator encodes its own lines
 * to learn their size in bytes, which differs between charsets.
 */
#include "bench_requests.h"

#include <algorithm>
#include <string_view>

#include "hostkit/request_text.h"
#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"

namespace chatterwick::bench {
namespace {

constexpr std::u16string_view CRLF = u"\r\n";

// Widens each char to one UTF-16 unit without decoding, so the input must be ASCII; here it gets
// the digits from std::to_string.
std::u16string utf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string referenceName(std::size_t index) {
    return u"Reference" + utf16(std::to_string(index));
}

void appendEncodedLine(std::string& block, std::u16string_view line, CharsetIndex charset) {
    std::u16string text(line);
    text += CRLF;
    block += encodeText(text, encodeCodePage(charset));
}

// The Charset line comes right after the request line, ahead of the shape's own headers, and an
// empty line closes the block.
std::string blockUnder(std::u16string_view requestLine, const RequestShape& shape,
                       CharsetIndex charset) {
    std::string block;
    appendEncodedLine(block, requestLine, charset);
    appendEncodedLine(block, u"Charset: " + std::u16string(charsetName(charset)), charset);
    for (const HeaderLine& header : shape.headers) {
        appendEncodedLine(block, header.name + u": " + header.value, charset);
    }
    appendEncodedLine(block, u"", charset);
    return block;
}

// Sender is header 0 and ID is header 1; ghostExit overwrites the ID by that index, so new headers
// must go after these two.
RequestShape notification(std::u16string_view method, std::u16string_view id) {
    return {std::u16string(method), {{u"Sender", u"host"}, {u"ID", std::u16string(id)}}};
}

void addReference(RequestShape& shape, std::size_t index, std::u16string value) {
    shape.headers.push_back({referenceName(index), std::move(value)});
}

}  // namespace

std::string pluginBlock(const RequestShape& shape, CharsetIndex charset) {
    const auto encoded = [charset](std::u16string_view text) {
        return encodeText(text, encodeCodePage(charset));
    };
    std::string block;
    hostkit::RequestWriter writer(block);
    writer.requestLine(encoded(shape.method));
    writer.header("Charset", charsetLabel(charset));
    for (const HeaderLine& header : shape.headers) {
        writer.header(encoded(header.name), encoded(header.value));
    }
    writer.closingLine();
    return block;
}

std::string httpBlock(const RequestShape& shape, CharsetIndex charset) {
    std::string block = blockUnder(shape.method + u" / HTTP/1.1", shape, charset);
    // HTTP admits no control character in a header value; its own list
    // separator keeps the lengths and the work the same. No multi-byte
    // character of these charsets holds the byte 0x01.
    std::replace(block.begin(), block.end(), '\x01', ',');
    return block;
}

std::u16string runningGhostKey() {
    return u"hinata";
}

RequestShape ghostBoot(std::u16string_view key) {
    RequestShape shape = notification(u"NOTIFY", u"OnGhostBoot");
    addReference(shape, 0, u"1839434\u00011839520");  // the ghost's windows
    addReference(shape, 1, u"ひなた");
    addReference(shape, 2, u"いつもの服");
    addReference(shape, 3, std::u16string(key));
    addReference(shape, 4, u"C:\\Program Files\\host\\ghost\\" + std::u16string(key) + u"\\");
    return shape;
}

RequestShape ghostExit(std::u16string_view key) {
    // Keeps all five references of the boot request, so both requests name the same ghost.
    RequestShape shape = ghostBoot(key);
    shape.headers[1].value = u"OnGhostExit";
    return shape;
}

RequestShape setOriginalText(std::u16string_view key) {
    RequestShape shape = notification(u"GET", u"OnSetOriginalText");
    addReference(shape, 0, std::u16string(key));
    // The talk text must stay the last header: the DLL benchmark replaces headers.back() to vary
    // its length.
    addReference(shape, 1, u"今日はいい天気ですね。少し散歩に出かけませんか？");
    return shape;
}

RequestShape ghostPathList(const std::vector<std::u16string>& paths) {
    RequestShape shape = notification(u"NOTIFY", u"ghostpathlist");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        addReference(shape, i, paths[i]);
    }
    return shape;
}

std::vector<TypicalRequest> typicalRequests() {
    std::vector<std::u16string> paths;
    for (std::size_t i = 0; i < 50; ++i) {
        paths.push_back(std::u16string(u"C:\\Program Files\\host\\ghost\\") +
                        (i % 2 == 0 ? u"見本" : u"sample") + utf16(std::to_string(i)) + u"\\");
    }
    // The DLL benchmark takes OnSecondChange as element 1, so keep the order of the first two
    // entries.
    return {
        {"version", notification(u"GET", u"version"), "PLUGIN/2.0 200 OK\r\n"},
        {"OnSecondChange", notification(u"GET", u"OnSecondChange"), "PLUGIN/2.0 204 "},
        {"OnGhostBoot5", ghostBoot(u"kotone"), "PLUGIN/2.0 204 ", true, true},
        {"OnSetOriginalText2", setOriginalText(runningGhostKey()), "PLUGIN/2.0 204 ", true},
        {"ghostpathlist50", ghostPathList(paths), "PLUGIN/2.0 204 "},
    };
}

std::vector<std::u16string> pathsFilling(std::size_t blockBytes, CharsetIndex charset) {
    constexpr std::u16string_view SUBFOLDER = u"shell\\";  // ASCII: one byte per unit
    // Size of the block without any path; a blockBytes at or below it yields an empty list.
    const std::size_t fixedBytes = pluginBlock(ghostPathList({}), charset).size();
    std::vector<std::u16string> paths;
    std::size_t bytes = fixedBytes;
    while (bytes < blockBytes) {
        const std::size_t index = paths.size();
        std::u16string path = std::u16string(u"C:\\Program Files\\host\\ghost\\") +
                              (index % 2 == 0 ? u"見本のゴースト" : u"sample-ghost") +
                              utf16(std::to_string(index)) + u"\\";
        const std::u16string line = referenceName(index) + u": " + path + u"\r\n";
        std::size_t lineBytes = encodeText(line, encodeCodePage(charset)).size();
        // Adds whole subfolders until the line reaches 256 bytes. For index 1 the line starts at
        // 56 bytes, and 34 subfolders of 6 bytes bring it to 260. The path still ends in a
        // backslash.
        for (; lineBytes < PATH_LINE_BYTES; lineBytes += SUBFOLDER.size()) {
            path += SUBFOLDER;
        }
        // The total is checked before a path is added, so the block can exceed blockBytes by less
        // than one line.
        bytes += lineBytes;
        paths.push_back(std::move(path));
    }
    return paths;
}

// The prefix keeps these keys distinct from runningGhostKey, so adding or removing them leaves the
// running ghost alone.
std::u16string numberedGhostKey(std::size_t n) {
    return u"ghost-" + utf16(std::to_string(n));
}

}  // namespace chatterwick::bench
