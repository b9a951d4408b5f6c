// Code pages 932 and 20932: one scanner over the generated tables.

#include "platform/standin/codepage_converters.h"

namespace chatterwick::standin {
namespace {

// The run of ASCII at the start of the values, whole: copied when ASCII
// passes unchanged, else each value looked up in the table. Returns its
// length.
template <typename Sink, typename Value, typename Entry>
std::size_t putAsciiRun(const DoubleByteTables& tables, const Value* values, std::size_t size,
                        const Entry* table, Sink& out) {
    const std::size_t ascii = asciiRun(values, size);
    if (tables.asciiUnchanged) {
        out.putRun(values, ascii);
    } else {
        out.putLookedUp(values, ascii, table);
    }
    return ascii;
}

}  // namespace

template <typename UnitSink>
void decodeDoubleByte(const DoubleByteTables& tableRefs, Bytes bytes, UnitSink& result) {
    // Local copies, kept in registers: through the references, every store of
    // the sink's position would count as a possible change of the tables.
    const DoubleByteTables tables = tableRefs;
    UnitSink out = result;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned byte = bytes[i];
        const unsigned row = tables.leadRows[byte];
        // Sequence rule (codepage_rules.h): a lead byte takes any non-zero
        // byte after it as its trail; at the end or before a zero byte it
        // stands alone, and its single-byte entry is the default unit.
        if (row != 0 && i + 1 < bytes.size() && bytes[i + 1] != 0) {
            out.put(tables.pairUnits[(row - 1) * 256 + bytes[i + 1]]);
            i += 2;
        } else if (byte < 0x80 && tables.asciiSingleByte) {
            // No byte below 0x80 starts a pair: the run is single characters.
            i += putAsciiRun(tables, bytes.data() + i, bytes.size() - i, tables.singleUnits, out);
        } else {
            out.put(tables.singleUnits[byte]);
            ++i;
        }
    }
    result = out;
}

template <typename ByteSink>
void encodeDoubleByte(const DoubleByteTables& tableRefs, Units units, ByteSink& result) {
    // Local copies, as in decoding.
    const DoubleByteTables tables = tableRefs;
    ByteSink out = result;
    // Each unit alone: a surrogate maps to nothing, so a pair gives two
    // default characters.
    for (std::size_t i = 0; i < units.size();) {
        // A unit below 0x80 then encodes to one byte (the run as in decoding).
        if (tables.asciiSingleByte && units[i] < 0x80) {
            i += putAsciiRun(tables, units.data() + i, units.size() - i, tables.unitCodes, out);
        } else {
            out.putCode(tables.unitCodes[units[i]]);
            ++i;
        }
    }
    result = out;
}

template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitCounter&);
template void decodeDoubleByte(const DoubleByteTables&, Bytes, UnitStore&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteCounter&);
template void encodeDoubleByte(const DoubleByteTables&, Units, ByteStore&);

}  // namespace chatterwick::standin
