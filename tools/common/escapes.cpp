#include "tools/common/escapes.h"

#include <optional>

#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

std::optional<unsigned> hexValue(std::string_view digits) {
    unsigned value = 0;
    for (const char digit : digits) {
        value <<= 4;
        if (digit >= '0' && digit <= '9') {
            value |= static_cast<unsigned>(digit - '0');
        } else if (digit >= 'a' && digit <= 'f') {
            value |= static_cast<unsigned>(digit - 'a' + 10);
        } else if (digit >= 'A' && digit <= 'F') {
            value |= static_cast<unsigned>(digit - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

class LineBuilder {
  public:
    void addText(std::u16string_view text) {
        if (pieces_.empty() || pieces_.back().isRawBytes) {
            pieces_.push_back({});
        }
        pieces_.back().text += text;
    }
    void addByte(char byte) {
        if (pieces_.empty() || !pieces_.back().isRawBytes) {
            pieces_.push_back({true, {}, {}});
        }
        pieces_.back().bytes.push_back(byte);
    }
    EscapedLine take() { return std::move(pieces_); }

  private:
    EscapedLine pieces_;
};

}  // namespace

EscapeResult readEscapes(std::string_view line) {
    LineBuilder builder;
    std::size_t plainStart = 0;
    auto flushPlain = [&](std::size_t end) -> bool {
        const auto text = decodeUtf8(line.substr(plainStart, end - plainStart));
        if (!text) {
            return false;
        }
        builder.addText(*text);
        return true;
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '\\') {
            ++i;
            continue;
        }
        if (!flushPlain(i)) {
            return {{}, "the line is not valid UTF-8"};
        }
        if (i + 1 >= line.size()) {
            return {{}, "a backslash ends the line (write \\\\ for a backslash)"};
        }
        const char kind = line[i + 1];
        std::size_t length = 2;
        switch (kind) {
            case '\\':
                builder.addText(u"\\");
                break;
            case 'r':
                builder.addText(u"\r");
                break;
            case 'n':
                builder.addText(u"\n");
                break;
            case 't':
                builder.addText(u"\t");
                break;
            case 'x':
            case 'u': {
                const std::size_t digits = kind == 'x' ? 2 : 4;
                const auto value = i + 2 + digits <= line.size()
                                       ? hexValue(line.substr(i + 2, digits))
                                       : std::nullopt;
                if (!value) {
                    return {{},
                            kind == 'x' ? "\\x needs two hex digits" : "\\u needs four hex digits"};
                }
                if (kind == 'x') {
                    builder.addByte(static_cast<char>(*value));
                } else {
                    builder.addText(std::u16string(1, static_cast<char16_t>(*value)));
                }
                length += digits;
                break;
            }
            default:
                return {
                    {},
                    "unknown escape \\" + std::string(1, kind) + " (write \\\\ for a backslash)"};
        }
        i += length;
        plainStart = i;
    }
    if (!flushPlain(line.size())) {
        return {{}, "the line is not valid UTF-8"};
    }
    return {builder.take(), {}};
}

}  // namespace chatterwick::tool
