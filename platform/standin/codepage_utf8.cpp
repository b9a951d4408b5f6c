// Code page 65001: UTF-8, a small state machine of our own. What one invalid
// piece is, and what it gives, is a substitution rule: codepage_rules.h.

#include <cstdint>

#include "platform/standin/codepage_converters.h"

namespace chatterwick::standin {
namespace {

// Turns UTF-8 bytes into UTF-16 units and back, handing every result to a sink the caller passes
// in. Decoding goes piece by piece: the lead byte selects a rule, the rule limits the second byte,
// and a complete sequence becomes one unit or a surrogate pair. Encoding joins surrogate pairs
// first, then writes one to four bytes. Nothing is kept between calls, so a sequence split over
// two calls is not joined.
bool isContinuation(unsigned byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

struct LeadRule {
    unsigned continuations;          // 0: the byte starts nothing
    unsigned secondLow, secondHigh;  // the range allowed for the first continuation
    unsigned payloadMask;
};

// 0x80-0xBF are continuations, 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4
// exceed U+10FFFF. The second-byte limits shut out overlong forms after 0xE0 and 0xF0, surrogates
// after 0xED and values past U+10FFFF after 0xF4.
LeadRule leadRule(unsigned byte) {
    if (byte < 0xC2 || byte > 0xF4) {
        return {0, 0, 0, 0};
    }
    if (byte < 0xE0) {
        return {1, 0x80, 0xBF, 0x1F};
    }
    if (byte < 0xF0) {
        return {2, byte == 0xE0 ? 0xA0u : 0x80u, byte == 0xED ? 0x9Fu : 0xBFu, 0x0F};
    }
    return {3, byte == 0xF0 ? 0x90u : 0x80u, byte == 0xF4 ? 0x8Fu : 0xBFu, 0x07};
}

template <typename UnitSink>
void putCodePoint(char32_t codePoint, UnitSink& out) {
    if (codePoint < 0x10000) {
        out.put(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 gives offset 0xF600, hence 0xD83D and 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.put(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.put(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// Reads one piece starting at bytes[start]; returns the number of bytes taken.
template <typename UnitSink>
std::size_t decodePiece(Bytes bytes, std::size_t start, UnitSink& out) {
    const unsigned lead = bytes[start];
    if (lead < 0x80) {
        out.put(static_cast<char16_t>(lead));
        return 1;
    }
    const LeadRule rule = leadRule(lead);
    const std::size_t end = bytes.size();
    // The end test must precede the read of the second byte. A byte that is no continuation is
    // left for the next piece: E3 41 gives the default unit, then "A".
    if (rule.continuations == 0 || start + 1 == end || !isContinuation(bytes[start + 1])) {
        out.put(rules::UTF8_DEFAULT_UNIT);
        return 1;
    }
    const unsigned second = bytes[start + 1];
    // Both bytes are used up here, so E0 80 80 gives two default units: one for E0 80, one for the
    // last 80.
    if (second < rule.secondLow || second > rule.secondHigh) {
        out.put(rules::UTF8_DEFAULT_UNIT);
        return 2;
    }
    char32_t codePoint = lead & rule.payloadMask;
    std::size_t next = start + 1;
    // E3 81 82 builds 0x3, 0xC1, then 0x3042; cut off after 81, it gives one default unit for both
    // bytes.
    for (unsigned taken = 0; taken < rule.continuations; ++taken, ++next) {
        if (next == end || !isContinuation(bytes[next])) {
            out.put(rules::UTF8_DEFAULT_UNIT);
            return next - start;
        }
        codePoint = codePoint << 6 | (bytes[next] & 0x3F);
    }
    putCodePoint(codePoint, out);
    return next - start;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

template <typename ByteSink>
void putUtf8(char32_t codePoint, ByteSink& out) {
    const auto put = [&](char32_t value) { out.put(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | codePoint >> 6);
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | codePoint >> 12);
        put(0x80 | (codePoint >> 6 & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | codePoint >> 18);
        put(0x80 | (codePoint >> 12 & 0x3F));
        put(0x80 | (codePoint >> 6 & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

template <typename UnitSink>
void decodeUtf8(Bytes bytes, UnitSink& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        i += decodePiece(bytes, i, out);
    }
}

template <typename ByteSink>
void encodeUtf8(Units units, ByteSink& out) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            const char32_t high = unit - 0xD800u;
            // The increment consumes the low surrogate, which would otherwise be encoded again as
            // a lone one.
            const char32_t low = units[++i] - 0xDC00u;
            putUtf8(0x10000 + (high << 10 | low), out);
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            putUtf8(rules::UTF8_DEFAULT_UNIT, out);  // a lone surrogate
        } else {
            putUtf8(unit, out);
        }
    }
}

// The templates are defined only in this source, so a further sink type needs its own line here to
// link.
template void decodeUtf8(Bytes, UnitCounter&);
template void decodeUtf8(Bytes, UnitStore&);
template void encodeUtf8(Units, ByteCounter&);
template void encodeUtf8(Units, ByteStore&);

}  // namespace chatterwick::standin
