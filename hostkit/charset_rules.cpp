// Whether bytes follow the rules of a charset's code page.

#include "hostkit/answer_reader.h"
#include "protocol/utf8_text.h"

namespace chatterwick::hostkit {
namespace {

bool within(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

bool followsCharset(std::string_view text, CharsetIndex charset) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto at = [&](std::size_t i) { return i < size ? bytes[i] : 0; };
    if (charset == SHIFT_JIS) {  // code page 932
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b <= 0x80 || within(b, 0xa0, 0xdf) || b >= 0xfd) {
                continue;
            }
            const unsigned char trail = at(i + 1);
            if (!(within(trail, 0x40, 0x7e) || within(trail, 0x80, 0xfc))) {
                return false;
            }
            ++i;
        }
        return true;
    }
    if (charset == EUC_JP) {  // code page 20932
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b < 0xa1 && b != 0x8e) {
                continue;  // ASCII, the C1 controls and 0xA0 stand alone
            }
            if (b == 0xff) {
                continue;
            }
            const unsigned char trail = at(i + 1);
            const bool paired = b == 0x8e ? within(trail, 0xa1, 0xdf)
                                          : within(trail, 0xa1, 0xfe) || within(trail, 0x21, 0x7e);
            if (!paired) {
                return false;
            }
            ++i;
        }
        return true;
    }
    if (charset == ISO_2022_JP) {
        bool twoBytes = false;
        bool ascii = true;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if (b == 0x1b) {
                const std::string_view escape = text.substr(i + 1, 2);
                if (escape == "(B" || escape == "(J" || escape == "(I") {
                    twoBytes = false;
                    ascii = escape == "(B";
                } else if (escape == "$@" || escape == "$B") {
                    twoBytes = true;
                    ascii = false;
                } else {
                    continue;  // an ESC that starts no escape is the character ESC
                }
                i += 2;
            } else if (b >= 0x80) {
                return false;
            } else if (twoBytes && b != '\r' && b != '\n') {
                if (!within(b, 0x21, 0x7e) || !within(at(i + 1), 0x21, 0x7e)) {
                    return false;
                }
                ++i;
            }
        }
        return ascii;
    }
    return decodeUtf8(text).has_value();
}

}  // namespace chatterwick::hostkit
