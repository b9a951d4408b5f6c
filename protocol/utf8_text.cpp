/*
 * Turns UTF-8 into UTF-16 and back without the platform's conversions. Both decoders walk the
 * bytes with decodeAt, which reports a code point or a malformed piece together with its length;
 * decodeUtf8 gives up at the first such piece, while utf16FromUtf8 writes U+FFFD for it and goes
 * on behind it. A step covers at least one byte, which is what lets the loops end. In the other
 * direction encodeUtf8 joins surrogate pairs before appendUtf8 writes the bytes.
 */
#include "protocol/utf8_text.h"

namespace chatterwick {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One step of decoding: the code point and the bytes it took, or, for a
// malformed piece, no code point and the bytes of the piece (at least one).
struct Decoded {
    std::optional<char32_t> codePoint;
    std::size_t length;
};

// The range of the second byte after each lead, which excludes overlong
// forms, surrogates and values above U+10FFFF; every later byte is 80..BF.
struct LeadShape {
    std::size_t length;  // 0: the byte cannot lead
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

constexpr unsigned char byte(unsigned value) {
    return static_cast<unsigned char>(value);
}

// C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they get
// length 0, as do the continuation bytes 80 to BF.
LeadShape shapeOf(unsigned char lead) {
    if (lead < 0x80) {
        return {1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 a second byte below A0 would spell a value under U+0800, and after ED one above
        // 9F would spell a surrogate.
        return {3, lead == 0xE0 ? byte(0xA0) : byte(0x80), lead == 0xED ? byte(0x9F) : byte(0xBF)};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, lead == 0xF0 ? byte(0x90) : byte(0x80), lead == 0xF4 ? byte(0x8F) : byte(0xBF)};
    }
    return {0};
}

Decoded decodeAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const LeadShape shape = shapeOf(lead);
    if (shape.length == 0) {
        return {std::nullopt, 1};
    }
    // The mask strips the length marker from the lead: it is 0x1F for two bytes, 0x0F for three
    // and 0x07 for four.
    char32_t codePoint = shape.length == 1 ? lead : lead & (0x7F >> shape.length);
    for (std::size_t k = 1; k < shape.length; ++k) {
        if (at + k >= bytes.size()) {
            return {std::nullopt, k};
        }
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        const unsigned char low = k == 1 ? shape.secondLow : 0x80;
        const unsigned char high = k == 1 ? shape.secondHigh : 0xBF;
        if (next < low || next > high) {
            // k leaves out the unfit byte, which is then read as a lead of its own: E3 81 41 gives
            // a malformed piece of two bytes, then the letter A.
            return {std::nullopt, k};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, shape.length};
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves an offset of 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give
    // D83D DE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

std::optional<std::u16string> decodeUtf8(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded step = decodeAt(bytes, at);
        if (!step.codePoint) {
            return std::nullopt;
        }
        appendUtf16(text, *step.codePoint);
        at += step.length;
    }
    return text;
}

std::u16string utf16FromUtf8(std::string_view bytes) {
    std::u16string text;
    // Enough for any input, since a step yields no more units than it took bytes: four bytes give
    // two units, shorter sequences and malformed pieces one.
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded step = decodeAt(bytes, at);
        appendUtf16(text, step.codePoint.value_or(REPLACEMENT));
        at += step.length;
    }
    return text;
}

std::u16string utf16FromUtf8(std::u8string_view bytes) {
    return utf16FromUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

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
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600; the extra step of i
            // keeps the low half from being read again as a lone surrogate.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, REPLACEMENT);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace chatterwick
