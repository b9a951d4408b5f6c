// Code page 50220: ISO-2022-JP, a small state machine of our own over the 932
// tables (JIS X 0208 is read and written with 932's mapping).
//
// Decoding starts in ASCII and accepts
//   ESC $ B, ESC $ @   JIS X 0208: byte pairs 0x21-0x7E, read through 932;
//   ESC ( B, ESC ( J   ASCII (JIS-Roman is read as ASCII);
//   ESC ( I            halfwidth katakana, bytes 0x21-0x5F;
//   SO ... SI          halfwidth katakana between SO and SI, whatever the
//                      designation; SI returns to the designated set.
// Encoding: ASCII as it is; JIS X 0208 after ESC $ B; ESC ( B before ASCII
// that follows JIS X 0208 and at the end when the text ends in JIS X 0208;
// halfwidth katakana as their fullwidth forms (ISO2022JP_UNIT_CODES holds the
// result for every unit). What does not convert, either way, and every rule
// chosen where the documented behaviour is silent: codepage_rules.h.

#include "platform/standin/codepage_converters.h"

namespace chatterwick::standin {
namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;

enum class CharacterSet { ascii, jis0208, katakana };

bool isJisByte(unsigned byte) {
    return byte >= 0x21 && byte <= 0x7E;
}

// The escape sequence at bytes[start] (an ESC), with its length; 0 when it is
// none that we know.
std::size_t readDesignation(Bytes bytes, std::size_t start, CharacterSet& set) {
    if (start + 2 >= bytes.size()) {
        return 0;
    }
    const unsigned intermediate = bytes[start + 1];
    const unsigned final = bytes[start + 2];
    if (intermediate == '$' && (final == 'B' || final == '@')) {
        set = CharacterSet::jis0208;
    } else if (intermediate == '(' && (final == 'B' || final == 'J')) {
        set = CharacterSet::ascii;
    } else if (intermediate == '(' && final == 'I') {
        set = CharacterSet::katakana;
    } else {
        return 0;
    }
    return 3;
}

char16_t jis0208Unit(unsigned first, unsigned second) {
    const unsigned lead = ((first + 1) >> 1) + (first <= 0x5E ? 0x70 : 0xB0);
    const unsigned trail = second + ((first & 1) ? (second >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    const unsigned row = CP932_TABLES.leadRows[lead];
    return CP932_TABLES.pairUnits[(row - 1) * 256 + trail];
}

char16_t katakanaUnit(unsigned byte) {
    if (byte > 0x5F) {
        return rules::DOUBLE_BYTE_DEFAULT_UNIT;
    }
    return static_cast<char16_t>(rules::HALFWIDTH_KATAKANA_FIRST + (byte - 0x21));
}

template <typename ByteSink>
class Iso2022jpWriter {
  public:
    explicit Iso2022jpWriter(ByteSink& out) : out_(out) {}

    void write(char16_t unit) {
        const std::uint16_t code = ISO2022JP_UNIT_CODES[unit];
        if (code == NO_CODE) {
            enter(CharacterSet::ascii);
            out_.putDefault();
        } else if (code < 0x80) {
            enter(CharacterSet::ascii);
            out_.put(static_cast<char>(code));
        } else {
            enter(CharacterSet::jis0208);
            out_.put(static_cast<char>(code >> 8));
            out_.put(static_cast<char>(code & 0xFF));
        }
    }
    void finish() { enter(CharacterSet::ascii); }

  private:
    void enter(CharacterSet set) {
        if (set == set_) {
            return;
        }
        const char* escape = set == CharacterSet::ascii ? "\x1B(B" : "\x1B$B";
        for (int i = 0; i < 3; ++i) {
            out_.put(escape[i]);
        }
        set_ = set;
    }

    ByteSink& out_;
    CharacterSet set_ = CharacterSet::ascii;
};

}  // namespace

template <typename UnitSink>
void decodeIso2022jp(Bytes bytes, UnitSink& out) {
    CharacterSet set = CharacterSet::ascii;
    bool shiftedOut = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned byte = bytes[i];
        if (byte == ESC) {
            if (const std::size_t length = readDesignation(bytes, i, set)) {
                i += length - 1;
                continue;
            }
            out.put(static_cast<char16_t>(ESC));
        } else if (byte == SO || byte == SI) {
            shiftedOut = byte == SO;
        } else if (byte >= 0x80) {
            out.put(CP932_TABLES.singleUnits[byte]);
        } else if (!isJisByte(byte)) {
            out.put(static_cast<char16_t>(byte));
        } else if (shiftedOut || set == CharacterSet::katakana) {
            out.put(katakanaUnit(byte));
        } else if (set == CharacterSet::ascii) {
            out.put(static_cast<char16_t>(byte));
        } else if (i + 1 < bytes.size() && isJisByte(bytes[i + 1])) {
            out.put(jis0208Unit(byte, bytes[i + 1]));
            ++i;
        } else {
            out.put(rules::DOUBLE_BYTE_DEFAULT_UNIT);
        }
    }
}

template <typename ByteSink>
void encodeIso2022jp(Units units, ByteSink& out) {
    Iso2022jpWriter<ByteSink> writer(out);
    for (char16_t unit : units) {
        writer.write(unit);
    }
    writer.finish();
}

template void decodeIso2022jp(Bytes, UnitCounter&);
template void decodeIso2022jp(Bytes, UnitStore&);
template void encodeIso2022jp(Units, ByteCounter&);
template void encodeIso2022jp(Units, ByteStore&);

}  // namespace chatterwick::standin
