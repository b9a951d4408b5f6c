/*
 * Converts between UTF-8 and UTF-16, strictly in one direction and leniently in the other.
 * decodeUtf8 gives up on the whole input at the first malformed sequence, while encodeUtf8 takes
 * any units and writes U+FFFD for a lone surrogate. Decoding asks shapeOf for a sequence's length
 * and smallest value, then stores the result through appendUtf16; encoding joins surrogate pairs
 * and passes code points to appendUtf8.
 */
#include "tools/common/utf8.h"

namespace chatterwick::tool {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The length of a sequence from its lead byte and the smallest value it may
// carry (anything below is overlong); 0 for a byte that cannot lead.
struct SequenceShape {
    std::size_t length;
    char32_t minimum;
};

// Judges by the high bits alone: 0xC0 passes here and is caught later by the minimum, 0xF5 by the
// upper limit in decodeUtf8.
SequenceShape shapeOf(unsigned char lead) {
    if (lead < 0x80) {
        return {1, 0};
    }
    if ((lead & 0xE0) == 0xC0) {
        return {2, 0x80};
    }
    if ((lead & 0xF0) == 0xE0) {
        return {3, 0x800};
    }
    if ((lead & 0xF8) == 0xF0) {
        return {4, 0x10000};
    }
    return {0, 0};
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 has the offset 0xF600, which gives the pair 0xD83D 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

std::optional<std::u16string> decodeUtf8(std::string_view bytes) {
    std::u16string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const SequenceShape shape = shapeOf(lead);
        // Checked before the inner loop, which reads bytes[i + k] without a bound of its own.
        if (shape.length == 0 || i + shape.length > bytes.size()) {
            return std::nullopt;
        }
        // The shift leaves the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2,
        // 3 and 4.
        char32_t codePoint = shape.length == 1 ? lead : lead & (0x7F >> shape.length);
        for (std::size_t k = 1; k < shape.length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Well-formed bits can still carry a forbidden value: C0 80 yields 0, below the minimum
        // 0x80, and ED A0 80 yields the surrogate 0xD800.
        if (codePoint < shape.minimum || codePoint > 0x10FFFF || isHighSurrogate(codePoint) ||
            isLowSurrogate(codePoint)) {
            return std::nullopt;
        }
        appendUtf16(text, codePoint);
        i += shape.length;
    }
    return text;
}

// Does not check its input: callers must pass no surrogate and nothing above 0x10FFFF. U+20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half went into the pair; left in place it would be written again as U+FFFD.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, REPLACEMENT);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace chatterwick::tool
