// chatterwick-listen's reader on arbitrary messages: it never fails on what
// a sender hands it, a message it shows has at least one value and a text
// within the bound, a format without a brace comes back as it is, the
// readable line stays one line without control characters, and the JSON line
// reads back with the same text.
//
// Input: one byte choosing dwData (0: the status message's 1351, otherwise
// the byte itself), one byte of flags (1: lpData null, 2: the user's format,
// from the units before the first U+FFFF), then the message's bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/common/utf8.h"
#include "tools/listen/status_reading.h"

namespace {

using namespace chatterwick::listen;

void require(bool holds, const char* problem) {
    if (!holds) {
        std::fprintf(stderr, "finding: %s\n", problem);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    ReceivedMessage message;
    message.dwData = data[0] == 0 ? STATUS_MESSAGE_DATA : data[0];
    message.hasData = (data[1] & 1) == 0;
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    std::optional<std::u16string> format;
    if ((data[1] & 2) != 0) {
        std::u16string units = chatterwick::hostkit::messageText(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        const std::size_t end = units.find(u'\xFFFF');
        format = units.substr(0, end);
        bytes = end == std::u16string::npos ? std::string() : bytes.substr(2 * end + 2);
    }
    message.cbData = bytes.size();
    if (message.hasData) {
        message.bytes = bytes;
    }

    const Reading reading = readMessage(message, format);
    if (!reading.shown) {
        require(!reading.problems.empty(), "a message was ignored without a word");
        return 0;
    }
    const ShownStatus& shown = *reading.shown;
    require(message.dwData == STATUS_MESSAGE_DATA, "a message of another dwData was shown");
    require(!shown.fields.values.empty(), "a status message with no value");
    require(shown.text.size() <= MAX_SHOWN_UNITS, "the text is longer than its bound");
    const std::u16string& used = format ? *format : shown.fields.format;
    if (used.find(u'{') == std::u16string::npos) {
        require(shown.text == used, "a format without placeholders changed");
    }

    const std::string line = readableLine(shown);
    for (const char byte : line) {
        require(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F,
                "the readable line holds a control character");
    }
    const auto json = nlohmann::json::parse(jsonStatusLine(shown), nullptr, false);
    require(!json.is_discarded(), "the JSON line does not parse");
    require(json["text"].get<std::string>() == chatterwick::tool::encodeUtf8(shown.text),
            "the JSON line's text differs from the text shown");
    require(json["on"].get<bool>() == shown.fields.on, "the JSON line's flag differs");
    return 0;
}
