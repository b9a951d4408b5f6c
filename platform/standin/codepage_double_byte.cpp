// Code pages 932 and 20932: one scanner over the generated tables.

#include "platform/standin/codepage_converters.h"

namespace chatterwick::standin {

template <typename UnitSink>
void decodeDoubleByte(const DoubleByteTables& tables, Bytes bytes, UnitSink& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned byte = bytes[i];
        const unsigned row = tables.leadRows[byte];
        // Sequence rule (codepage_rules.h): a lead byte takes any non-zero
        // byte after it as its trail; at the end or before a zero byte it
        // stands alone, and its single-byte entry is the default unit.
        if (row != 0 && i + 1 < bytes.size() && bytes[i + 1] != 0) {
            out.put(tables.pairUnits[(row - 1) * 256 + bytes[i + 1]]);
            i += 2;
        } else {
            out.put(tables.singleUnits[byte]);
            ++i;
        }
    }
}

// Each unit alone: a surrogate maps to nothing, so a pair gives two default
// characters.
template <typename ByteSink>
void encodeDoubleByte(const DoubleByteTables& tables, Units units, ByteSink& out) {
    for (const char16_t unit : units) {
        out.putCode(tables.unitCodes[unit]);
    }
}

template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitCounter&);
template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitStore&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteCounter&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteStore&);

}  // namespace chatterwick::standin
