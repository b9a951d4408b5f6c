// Code pages 932 and 20932: one scanner over the generated tables.

#include "platform/standin/codepage_converters.h"

namespace chatterwick::standin {
namespace {

// Reads the character at bytes[i] the general way; returns the bytes taken.
template <typename UnitSink>
std::size_t decodeCharacter(const DoubleByteTables& tables, Bytes bytes, std::size_t i,
                            UnitSink& out) {
    const unsigned byte = bytes[i];
    const unsigned row = tables.leadRows[byte];
    // Sequence rule (codepage_rules.h): a lead byte takes any non-zero byte
    // after it as its trail; at the end or before a zero byte it stands alone,
    // and its single-byte entry is the default unit.
    if (row != 0 && i + 1 < bytes.size() && bytes[i + 1] != 0) {
        out.put(tables.pairUnits[(row - 1) * 256 + bytes[i + 1]]);
        return 2;
    }
    out.put(tables.singleUnits[byte]);
    return 1;
}

}  // namespace

template <typename UnitSink>
void decodeDoubleByte(const DoubleByteTables& tables, Bytes bytes, UnitSink& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        // A byte below 0x80 then starts no pair: each is one character.
        const std::size_t ascii =
            tables.asciiSingleByte ? asciiRun(bytes.data() + i, bytes.size() - i) : 0;
        if (ascii != 0) {
            out.putLookedUp(bytes.data() + i, ascii, tables.singleUnits);
            i += ascii;
        } else {
            i += decodeCharacter(tables, bytes, i, out);
        }
    }
}

template <typename ByteSink>
void encodeDoubleByte(const DoubleByteTables& tables, Units units, ByteSink& out) {
    // Each unit alone: a surrogate maps to nothing, so a pair gives two
    // default characters.
    for (std::size_t i = 0; i < units.size();) {
        // A unit below 0x80 then encodes to one byte.
        const std::size_t ascii =
            tables.asciiSingleByte ? asciiRun(units.data() + i, units.size() - i) : 0;
        if (ascii != 0) {
            out.putLookedUp(units.data() + i, ascii, tables.unitCodes);
            i += ascii;
        } else {
            out.putCode(tables.unitCodes[units[i]]);
            ++i;
        }
    }
}

template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitCounter&);
template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitStore&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteCounter&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteStore&);

}  // namespace chatterwick::standin
