/*
 * Turns one copied window message into printable output in two stages. readMessage checks the
 * envelope, then the text, then the fields, stopping at the first fault that makes the message
 * unusable and collecting a sentence for each oddity. What survives goes through applyFormat, and
 * the resulting ShownStatus is what readableLine and jsonStatusLine render. No state is kept
 * between calls.
 */
#include "tools/listen/status_reading.h"

#include <algorithm>

#include "tools/common/json_text.h"
#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

using hostkit::StatusForm;

// Placeholders name a value by at most this many digits; more cannot be an
// index of the values a message can carry.
constexpr std::size_t MAX_INDEX_DIGITS = 9;

// The index of the placeholder "{digits}" at the start of the text, and its
// length; nullopt when the text does not start with one.
struct Placeholder {
    std::size_t index;
    std::size_t length;
};

// The caller passes text that begins at a brace it has found; text[0] is not tested here. For
// "{12}x" the index is 12 and the length 4.
std::optional<Placeholder> placeholderAt(std::u16string_view text) {
    std::size_t index = 0;
    std::size_t digits = 0;
    while (1 + digits < text.size() && text[1 + digits] >= u'0' && text[1 + digits] <= u'9') {
        // A tenth digit is refused before it is added, so index stays at or below 999999999 and
        // cannot overflow even a 32-bit size_t. Leading zeros count as digits.
        if (digits == MAX_INDEX_DIGITS) {
            return std::nullopt;
        }
        index = index * 10 + static_cast<std::size_t>(text[1 + digits] - u'0');
        ++digits;
    }
    // Turns down "{}", a text that ends before the closing brace, and any other character after
    // the digits, as in "{1,".
    if (digits == 0 || 1 + digits >= text.size() || text[1 + digits] != u'}') {
        return std::nullopt;
    }
    return Placeholder{index, digits + 2};
}

std::string countText(std::uint64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

std::u16string applyFormat(std::u16string_view format, const std::vector<std::u16string>& values,
                           bool* cut) {
    std::u16string text;
    bool wasCut = false;
    // The text never grows past MAX_SHOWN_UNITS, so the subtraction cannot wrap. A piece that fits
    // exactly is not a cut; only a unit left out sets wasCut.
    const auto append = [&](std::u16string_view piece) {
        const std::size_t room = MAX_SHOWN_UNITS - text.size();
        if (piece.size() > room) {
            piece = piece.substr(0, room);
            wasCut = true;
        }
        text.append(piece);
    };
    std::size_t done = 0;
    // Only the format is scanned, so a "{0}" inside an inserted value stays literal. Each pass
    // moves done forward, which ends the loop.
    while (done < format.size() && !wasCut) {
        const std::size_t brace = format.find(u'{', done);
        if (brace == std::u16string_view::npos) {
            append(format.substr(done));
            break;
        }
        // If this piece is cut the text is full, and the append that follows in the same pass adds
        // nothing.
        append(format.substr(done, brace - done));
        const auto placeholder = placeholderAt(format.substr(brace));
        if (placeholder && placeholder->index < values.size()) {
            append(values[placeholder->index]);
            done = brace + placeholder->length;
        } else {
            // Only the brace is consumed, so that "{{0}" still gives "{" followed by the first
            // value.
            append(u"{");
            done = brace + 1;
        }
    }
    if (cut != nullptr) {
        *cut = wasCut;
    }
    return text;
}

Reading readMessage(const ReceivedMessage& message, const std::optional<std::u16string>& format) {
    Reading reading;
    auto& problems = reading.problems;
    if (message.dwData != STATUS_MESSAGE_DATA) {
        problems.push_back("dwData " + std::to_string(message.dwData) + ", not " +
                           std::to_string(STATUS_MESSAGE_DATA) + ": not a status message, ignored");
        return reading;
    }
    if (!message.hasData || message.cbData == 0) {
        problems.push_back(message.hasData ? "cbData 0: an empty message, ignored"
                                           : "no data (lpData is null): ignored");
        return reading;
    }
    // The window procedure keeps no bytes of such a message, so it has to be turned away before
    // anything below reads them.
    if (message.cbData > MAX_MESSAGE_BYTES) {
        problems.push_back(countText(message.cbData, "byte") + ", more than the " +
                           countText(MAX_MESSAGE_BYTES, "byte") +
                           " a status message may have: ignored");
        return reading;
    }
    if (message.cbData % 2 != 0) {
        problems.push_back("cbData " + std::to_string(message.cbData) +
                           " is odd: the last byte is left out");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.bytes.data());
    const std::size_t units = message.bytes.size() / 2;
    // Looks at the last whole unit: with 7 bytes there are 3 units, and bytes 4 and 5 are tested.
    // A single byte makes no unit, hence the check on units.
    const bool terminated = units > 0 && bytes[2 * units - 2] == 0 && bytes[2 * units - 1] == 0;
    std::u16string text = hostkit::messageText(bytes, message.bytes.size());
    // A receiver reads the text as far as its first U+0000.
    const std::size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) {
        text.resize(zero);
        problems.push_back("U+0000 before the end of cbData: read up to it");
    } else if (!terminated) {
        problems.push_back("no terminating U+0000: read up to cbData");
    }
    auto fields = hostkit::readStatusFields(text);
    if (!fields) {
        // The strict form is tried first, so that the looser one is used, and reported, only for a
        // message that needs it.
        fields = hostkit::readStatusFields(text, StatusForm::open);
        if (!fields) {
            problems.push_back("not a status message (" + countText(text.size(), "unit") +
                               " without its four fields and the flag 1 or 0): ignored");
            return reading;
        }
        problems.push_back("not closed by \\0\\0: read as far as it goes");
    }
    bool cut = false;
    ShownStatus shown;
    // Must come before fields is moved from below. A replacement format changes only the text;
    // shown.fields keeps the message's own.
    shown.text = applyFormat(format ? *format : fields->format, fields->values, &cut);
    if (cut) {
        problems.push_back("the text is cut at " + countText(MAX_SHOWN_UNITS, "unit"));
    }
    shown.fields = std::move(*fields);
    reading.shown = std::move(shown);
    return reading;
}

std::string readableLine(const ShownStatus& status) {
    std::string line = status.fields.on ? "on: " : "off: ";
    std::u16string_view text = status.text;
    while (!text.empty()) {
        const auto control = std::find_if(
            text.begin(), text.end(), [](char16_t unit) { return unit < 0x20 || unit == 0x7F; });
        const auto plain = static_cast<std::size_t>(control - text.begin());
        line += tool::encodeUtf8(text.substr(0, plain));
        if (plain == text.size()) {
            break;
        }
        // The cast loses nothing, since only units below 0x20 and 0x7F get here.
        line += "\\x" + tool::hexOf(std::string(1, static_cast<char>(text[plain])));
        text.remove_prefix(plain + 1);
    }
    return line;
}

std::string jsonStatusLine(const ShownStatus& status) {
    tool::Json values = tool::Json::array();
    for (const std::u16string& value : status.fields.values) {
        values.push_back(tool::jsonText(value));
    }
    return tool::jsonLine({{"on", status.fields.on},
                           {"text", tool::jsonText(status.text)},
                           {"sender", tool::jsonText(status.fields.plugin)},
                           {"category", tool::jsonText(status.fields.category)},
                           {"format", tool::jsonText(status.fields.format)},
                           {"values", values}});
}

}  // namespace chatterwick::listen
