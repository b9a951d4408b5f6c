#pragma once
// Every rule by which the stand-in's code pages depart from plain table
// lookups, in one place: what Windows does, with flags 0, for bytes and units
// that do not convert, and the mappings it has beyond those of glibc's CP932
// and EUC-JP charsets, from which the tables are generated at build time.
//
// The table generator folds the table rules below into the generated tables,
// so that the converters make one lookup per character; the converters apply
// the rules of sequence (which bytes a bad sequence consumes) themselves, each
// where it is commented as such.

#include <cstdint>

namespace chatterwick::standin::rules {

struct ByteUnit {
    std::uint8_t byte;
    char16_t unit;
};
struct PairUnit {
    std::uint16_t pair;  // lead byte * 256 + trail byte
    char16_t unit;
};
struct UnitCode {
    char16_t unit;
    std::uint16_t code;  // one byte below 0x100, else lead byte * 256 + trail byte
};
struct UnitRange {
    char16_t first;
    char16_t last;
};

// ---- Defaults -------------------------------------------------------------

// 932 and 20932: the unit for a byte pair that maps to nothing, and for a lead
// byte at the end of the input or before a zero byte. Sequence rule (both
// code pages): a lead byte followed by any non-zero byte is one pair and both
// bytes are consumed, even when the trail is ASCII (41 81 20 42 gives A,
// U+30FB, B); a lead byte at the end or before a zero byte consumes only
// itself.
inline constexpr char16_t DOUBLE_BYTE_DEFAULT_UNIT = 0x30FB;

// 65001: the unit for each invalid piece of UTF-8, and, encoded, what a lone
// surrogate gives (EF BF BD). Sequence rule: one piece is
//   - a byte that starts nothing: 0x80-0xC1 (a lone continuation byte or an
//     overlong lead) and 0xF5-0xFF;
//   - a lead byte whose next byte is no continuation byte (0x80-0xBF), or
//     which ends the input: the lead alone; the next byte is read afresh;
//   - a lead byte with a continuation byte outside the range that lead allows
//     (E0 80-9F overlong, ED A0-BF a surrogate, F0 80-8F overlong, F4 90-BF
//     above U+10FFFF): those two bytes;
//   - a sequence cut short after its second byte: the bytes it has.
// Rule chosen against Wine: a sequence cut short by the end of the input is
// one piece like any other and the bytes after it are read as usual, so no
// valid byte is lost (E3 41 at the end gives U+FFFD, "A"; Wine ends the
// conversion at such a lead and gives U+FFFD alone).
inline constexpr char16_t UTF8_DEFAULT_UNIT = 0xFFFD;

// Every code page but 65001, encoding: one "?" for each unit that maps to
// nothing, a lone surrogate included; a surrogate pair is two units and gives
// "??".
inline constexpr char ENCODE_DEFAULT_BYTE = '?';

// ---- 932 ------------------------------------------------------------------

// Lead bytes: 0x81-0x9F and 0xE0-0xFC.
inline constexpr bool isCp932Lead(unsigned byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Single bytes that glibc leaves unmapped and Windows maps (both directions).
inline constexpr ByteUnit CP932_EXTRA_SINGLE_BYTES[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// Units that glibc maps and Windows gives as "?" when encoding (they decode
// from nothing in 932: Windows reads 0x815C as U+2015, 0x8161 as U+2225,
// 0x817C as U+FF0D and 0x8160 as U+FF5E).
inline constexpr char16_t CP932_UNMAPPED_UNITS[] = {0x2014, 0x2016, 0x203E, 0x2212, 0x301C};

// Best-fit mappings, encoding only: units that no 932 byte sequence decodes to
// and that Windows writes as a near equivalent rather than "?". Taken from the
// oracle's encode dump (tests/platform: every BMP unit alone); with the four
// private use units and U+0080 of CP932_EXTRA_SINGLE_BYTES they are the 84
// mappings that Windows has and glibc lacks. Latin letters lose their marks,
// U+00AB/U+00BB become the double angle brackets, U+3094 is katakana VU.
inline constexpr UnitCode CP932_BEST_FIT[] = {
    {0x00A1, 0x0021}, {0x00A6, 0x007C}, {0x00A9, 0x0063}, {0x00AA, 0x0061}, {0x00AB, 0x81E1},
    {0x00AD, 0x002D}, {0x00AE, 0x0052}, {0x00AF, 0x8150}, {0x00B2, 0x0032}, {0x00B3, 0x0033},
    {0x00B5, 0x83CA}, {0x00B7, 0x8145}, {0x00B8, 0x8143}, {0x00B9, 0x0031}, {0x00BA, 0x006F},
    {0x00BB, 0x81E2}, {0x00C0, 0x0041}, {0x00C1, 0x0041}, {0x00C2, 0x0041}, {0x00C3, 0x0041},
    {0x00C4, 0x0041}, {0x00C5, 0x0041}, {0x00C6, 0x0041}, {0x00C7, 0x0043}, {0x00C8, 0x0045},
    {0x00C9, 0x0045}, {0x00CA, 0x0045}, {0x00CB, 0x0045}, {0x00CC, 0x0049}, {0x00CD, 0x0049},
    {0x00CE, 0x0049}, {0x00CF, 0x0049}, {0x00D0, 0x0044}, {0x00D1, 0x004E}, {0x00D2, 0x004F},
    {0x00D3, 0x004F}, {0x00D4, 0x004F}, {0x00D5, 0x004F}, {0x00D6, 0x004F}, {0x00D8, 0x004F},
    {0x00D9, 0x0055}, {0x00DA, 0x0055}, {0x00DB, 0x0055}, {0x00DC, 0x0055}, {0x00DD, 0x0059},
    {0x00DE, 0x0054}, {0x00DF, 0x0073}, {0x00E0, 0x0061}, {0x00E1, 0x0061}, {0x00E2, 0x0061},
    {0x00E3, 0x0061}, {0x00E4, 0x0061}, {0x00E5, 0x0061}, {0x00E6, 0x0061}, {0x00E7, 0x0063},
    {0x00E8, 0x0065}, {0x00E9, 0x0065}, {0x00EA, 0x0065}, {0x00EB, 0x0065}, {0x00EC, 0x0069},
    {0x00ED, 0x0069}, {0x00EE, 0x0069}, {0x00EF, 0x0069}, {0x00F0, 0x0064}, {0x00F1, 0x006E},
    {0x00F2, 0x006F}, {0x00F3, 0x006F}, {0x00F4, 0x006F}, {0x00F5, 0x006F}, {0x00F6, 0x006F},
    {0x00F8, 0x006F}, {0x00F9, 0x0075}, {0x00FA, 0x0075}, {0x00FB, 0x0075}, {0x00FC, 0x0075},
    {0x00FD, 0x0079}, {0x00FE, 0x0074}, {0x00FF, 0x0079}, {0x3094, 0x8394},
};

// ---- 20932 ----------------------------------------------------------------

// Windows' 20932 is a two-byte code page. Lead bytes: 0x8E (halfwidth
// katakana) and 0xA1-0xFE; 0x8F is no lead byte. A lead 0xA1-0xFE with a trail
// 0xA1-0xFE is JIS X 0208; with a trail 0x21-0x7E it is JIS X 0212, the EUC-JP
// three-byte form 8F xx yy without its 0x8F and with yy's high bit cleared.
inline constexpr bool isCp20932Lead(unsigned byte) {
    return byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE);
}

// Single bytes that glibc's EUC-JP leaves unmapped or reads otherwise
// (decoding only: U+0080-U+009F and U+F8F0/U+F8F3 encode as "?").
inline constexpr bool isCp20932ControlByte(unsigned byte) {
    return byte >= 0x80 && byte <= 0x9F && byte != 0x8E;
}
inline constexpr ByteUnit CP20932_EXTRA_SINGLE_BYTES[] = {{0xA0, 0xF8F0}, {0xFF, 0xF8F3}};

// Rows 0xF5-0xFE, the user-defined rows of both JIS X 0208 (trail 0xA1-0xFE)
// and JIS X 0212 (trail 0x21-0x7E), are the private use units U+E000-U+E3AB
// and U+E3AC-U+E757, in both directions.
inline constexpr std::uint8_t CP20932_USER_FIRST_LEAD = 0xF5;
inline constexpr std::uint8_t CP20932_USER_LAST_LEAD = 0xFE;
inline constexpr char16_t CP20932_USER_JIS0208_FIRST_UNIT = 0xE000;
inline constexpr char16_t CP20932_USER_JIS0212_FIRST_UNIT = 0xE3AC;

// Pairs that Windows reads otherwise than glibc (decoding only).
inline constexpr PairUnit CP20932_PAIR_OVERRIDES[] = {
    {0xA237, 0x007E},  // JIS X 0212 0x2237, the tilde
};

// Units that glibc maps and Windows gives as "?" when encoding. 20932 has no
// best-fit mappings: every other unit that no pair decodes to gives "?".
inline constexpr UnitRange CP20932_UNMAPPED_UNITS[] = {
    {0x0080, 0x009F},
    {0x00A5, 0x00A5},
    {0x203E, 0x203E},
    {0xFF5E, 0xFF5E},
};

// ---- 50220 ----------------------------------------------------------------

// Rules chosen where the documented behaviour is silent (decoding):
//   - ESC ( J (JIS-Roman) is read as ASCII: 0x5C gives U+005C, 0x7E U+007E.
//   - SO starts halfwidth katakana whatever the designation; SI returns to the
//     set designated last.
//   - An ESC that starts no known designation is read as U+001B itself and
//     the bytes after it are read in the current set: nothing fails, nothing
//     is lost.
//   - Control bytes 0x00-0x20 and 0x7F (line ends, space) are passed through
//     in every set and change no set.
//   - In JIS X 0208, a byte whose partner is missing or outside 0x21-0x7E
//     gives DOUBLE_BYTE_DEFAULT_UNIT and is taken alone; a pair that 932 does
//     not map gives the same unit, as it does in 932. Pairs are read with
//     932's mapping, so 0x2141, 0x2142, 0x215D, 0x2171, 0x2172 and 0x224C give
//     U+FF5E, U+2225, U+FF0D, U+FFE0, U+FFE1 and U+FFE2 (the JIS mapping
//     gives U+301C, U+2016, U+2212, U+00A2, U+00A3 and U+00AC).
//   - In halfwidth katakana (ESC ( I, or between SO and SI), bytes 0x60-0x7E
//     give DOUBLE_BYTE_DEFAULT_UNIT.
//   - Bytes 0x80-0xFF, which 7-bit ISO-2022-JP never holds, are read as 932
//     single bytes (0xA1-0xDF halfwidth katakana; a 932 lead byte alone gives
//     DOUBLE_BYTE_DEFAULT_UNIT), whatever the set.
// Encoding:
//   - Units are looked up through 932's mapping, best fits included (U+00C0
//     gives "A", U+00AB the JIS X 0208 pair 0x2263).
//   - Units that 932 writes in its IBM extension rows (lead 0xFA-0xFC, beyond
//     JIS X 0208's 94 rows) are written as their NEC-selected equivalents
//     (932 lead 0xED-0xEE, JIS rows 0x79-0x7C), so that they round-trip.
//   - Anything else, the user-defined rows and surrogates included, gives
//     ENCODE_DEFAULT_BYTE, always written as ASCII (after ESC ( B when
//     needed) so that it never pairs with a JIS X 0208 byte.

// Halfwidth katakana U+FF61-U+FF9F are written as these fullwidth forms, one
// for one (a voiced sound mark stays a separate U+309B or U+309C).
inline constexpr char16_t HALFWIDTH_KATAKANA_FIRST = 0xFF61;
inline constexpr char16_t HALFWIDTH_KATAKANA_LAST = 0xFF9F;
inline constexpr char16_t FULLWIDTH_FOR_HALFWIDTH_KATAKANA[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

}  // namespace chatterwick::standin::rules
