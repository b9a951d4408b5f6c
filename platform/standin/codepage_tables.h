#pragma once
// The lookup tables of the stand-in's code pages, generated at build time by
// codepage_table_generator.cpp from glibc's CP932 and EUC-JP charsets and the
// rules of codepage_rules.h. Every rule is already folded in: one lookup gives
// the final answer for one character.

#include <cstdint>

namespace chatterwick::standin {

// What a unit encodes to: below 0x100 one byte, else lead byte * 256 + trail
// byte; NO_CODE when nothing (the default character is written).
inline constexpr std::uint16_t NO_CODE = 0xFFFF;

// 932 and 20932.
struct DoubleByteTables {
    const char16_t* singleUnits;   // [256]: a byte read alone (a lead byte: at the end or before 0)
    const std::uint8_t* leadRows;  // [256]: 0 for no lead byte, else 1 + its row in pairUnits
    const char16_t* pairUnits;     // rows of 256 units, indexed by the trail byte
    const std::uint16_t* unitCodes;  // [65536]
};

extern const DoubleByteTables CP932_TABLES;
extern const DoubleByteTables CP20932_TABLES;

// 50220, encoding: below 0x80 an ASCII byte, else a JIS X 0208 code (two bytes
// 0x21-0x7E, as written after ESC $ B), NO_CODE for nothing. Decoding reads
// JIS X 0208 through CP932_TABLES.
extern const std::uint16_t ISO2022JP_UNIT_CODES[65536];

}  // namespace chatterwick::standin
