// The stand-in's MultiByteToWideChar and WideCharToMultiByte: round trips of
// valid text in every code page, the substitution rules for what does not
// convert, and the Windows calling contract.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace {

using chatterwick::platform::wideUnits;

// Checks MultiByteToWideChar and WideCharToMultiByte against tables of expected bytes and units,
// over all two-byte pairs of 932 and 20932, and on seeded random input. The table and repertoire
// tests go through decode and encode, which measure, convert into a buffer of exactly that size
// and return an empty optional on failure. The tests of buffers and arguments call the two
// functions directly, often on a buffer filled with '#' that shows stray writes. The last error is
// shared state: it has to be cleared before a call whose zero result is to be judged by it.
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// A measuring call, then a converting call into a buffer of exactly that size;
// nothing when either fails.
// (An input of nothing but 50220 escapes and shifts decodes to no unit: a 0
// without an error.)
std::optional<std::u16string> decode(UINT codePage, const std::string& bytes) {
    const int length = static_cast<int>(bytes.size());
    // A result of 0 is ambiguous, so the last error has to start from 0; otherwise an error left
    // by an earlier call would turn an empty result into a failure.
    SetLastError(0);
    const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    // An empty string is not the same as nullopt here: a random input of the single shift byte
    // 0x0F counts as converted in NothingEverFailsToConvert. An empty input still ends as nullopt,
    // since a length of 0 sets ERROR_INVALID_PARAMETER.
    if (needed == 0 && GetLastError() == 0) {
        return std::u16string();
    }
    if (needed <= 0) {
        return std::nullopt;
    }
    std::u16string units(static_cast<std::size_t>(needed), u'\0');
    const int written =
        MultiByteToWideChar(codePage, 0, bytes.data(), length, wideUnits(units.data()), needed);
    // The two calls must agree on the count, so every test that uses decode also checks the
    // measuring call.
    if (written != needed) {
        return std::nullopt;
    }
    return units;
}

// Unlike decode, this treats any count of 0 as failure, so an empty text gives nullopt. The length
// is passed explicitly, which lets zero units inside the text through.
std::optional<std::string> encode(UINT codePage, const std::u16string& units) {
    const int length = static_cast<int>(units.size());
    const WCHAR* input = wideUnits(units.data());
    // Both default-character arguments stay null, so the code page's own substitute is used. 65001
    // also refuses a pointer for the used-default flag, as the last test shows.
    const int needed =
        WideCharToMultiByte(codePage, 0, input, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(codePage, 0, input, length, bytes.data(), needed, nullptr, nullptr);
    if (written != needed) {
        return std::nullopt;
    }
    return bytes;
}

// ---- Valid text -----------------------------------------------------------

struct RoundTrip {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    UINT codePage;
    std::u16string text;
    std::string bytes;
};

// Rows must convert exactly in both directions. The user-defined rows pin both ends of a range: in
// 932 ten lead bytes with 188 trail bytes each give 1880 units, U+E000 to U+E757. In 20932 the
// first 940 (ten rows of 94) end at U+E3AB, and U+E3AC starts again at \xF5\x21, with the high bit
// of the second byte clear. In 50220 a text returns to ASCII before an ASCII character and at its
// end, so "A日B" opens and closes the two-byte set around 日.
const RoundTrip ROUND_TRIPS[] = {
    {"cp932_japanese", 932, u"日本語のテキスト、ひらがな。",
     "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x41\x82\xD0\x82\xE7"
     "\x82\xAA\x82\xC8\x81\x42"},
    {"cp932_ascii_with_zero", 932, std::u16string(u"A\0~\\z", 5), std::string("A\0~\\z", 5)},
    {"cp932_halfwidth_katakana", 932, u"ｱｲｳｶﾞ｡･ﾟ", "\xB1\xB2\xB3\xB6\xDE\xA1\xA5\xDF"},
    {"cp932_nec_row_13", 932, u"①⑳Ⅰ㍉㈱∮", "\x87\x40\x87\x53\x87\x54\x87\x5F\x87\x8A\x87\x93"},
    {"cp932_ibm_extension", 932, u"ⅰⅹ纊褜黑", "\xFA\x40\xFA\x49\xFA\x5C\xFA\x5D\xFC\x4B"},
    {"cp932_user_defined", 932, u"\xE000\xE757", "\xF0\x40\xF9\xFC"},
    {"cp932_system_code_pages", CP_ACP, u"日本ｱ", "\x93\xFA\x96\x7B\xB1"},
    {"cp932_oem_code_page", CP_OEMCP, u"日本ｱ", "\x93\xFA\x96\x7B\xB1"},
    {"cp20932_japanese", 20932, u"日本語のテキスト",
     "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8"},
    {"cp20932_halfwidth_katakana", 20932, u"ｱｶﾞ", "\x8E\xB1\x8E\xB6\x8E\xDE"},
    {"cp20932_jis0212", 20932, u"丂¡ǎ鷗", "\xB0\x21\xA2\x42\xAB\x26\xEC\x3F"},
    {"cp20932_user_defined", 20932, u"\xE000\xE3AB\xE3AC\xE757",
     "\xF5\xA1\xFE\xFE\xF5\x21\xFE\x7E"},
    {"cp65001_japanese", 65001, u"日本ｱ", "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1"},
    {"cp65001_beyond_bmp", 65001, u"A😀𠮷", "A\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7"},
    {"cp50220_japanese", 50220, u"日本語のテキスト", "\x1B$BF|K\\8l$N%F%-%9%H\x1B(B"},
    {"cp50220_mixed", 50220, u"A日B\r\n本", "A\x1B$BF|\x1B(BB\r\n\x1B$BK\\\x1B(B"},
    {"cp50220_nec_row_13", 50220, u"①㈱", "\x1B$B-!-j\x1B(B"},
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, EncodesToTheExpectedBytesAndBack) {
    const RoundTrip& trip = GetParam();
    // A failed conversion is an empty optional, which equals no string, so failure needs no check
    // of its own.
    EXPECT_EQ(encode(trip.codePage, trip.text), trip.bytes);
    EXPECT_EQ(decode(trip.codePage, trip.bytes), trip.text);
}

// The lambda names each case after its row; without it the cases would be known by their index,
// which shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Text, CodePageRoundTrip, ::testing::ValuesIn(ROUND_TRIPS),
                         [](const auto& info) { return std::string(info.param.name); });

// Every unit that a byte pair of a two-byte code page decodes to encodes to
// bytes that decode to it again (single bytes are not all so: 20932 reads
// 0x80 as U+0080 and writes U+0080 as "?", as Windows does).
TEST(CodePageRepertoire, EveryPairsUnitRoundTrips) {
    for (UINT codePage : {932u, 20932u}) {
        for (int lead = 0x80; lead < 256; ++lead) {
            // Trail 0 is left out because a lead byte does not pair with it:
            // cp932_lead_before_zero expects the zero to survive as a unit of its own.
            for (int trail = 1; trail < 256; ++trail) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                const auto units = decode(codePage, pair);
                ASSERT_TRUE(units);
                // Two units mean that the bytes were read singly, as \xB1\xB2 in 932 gives ｱｲ. An
                // unmapped pair gives the one unit U+30FB and so stays in the test.
                if (units->size() != 1) {
                    continue;  // no lead byte
                }
                const auto encoded = encode(codePage, *units);
                ASSERT_TRUE(encoded);
                // Units are compared, not bytes, because several pairs may share a unit: in 932
                // \xED\x40 gives 纊, which is written as \xFA\x5C.
                EXPECT_EQ(decode(codePage, *encoded), units)
                    << "code page " << codePage << ", pair " << lead << " " << trail;
            }
        }
    }
}

// The two rows of IBM extensions that 932 holds twice decode alike; Windows
// writes them back in the IBM rows.
TEST(CodePageRepertoire, Cp932WritesNecSelectedRowsAsIbmExtensions) {
    EXPECT_EQ(decode(932, "\xED\x40"), u"纊");
    EXPECT_EQ(encode(932, u"纊"), "\xFA\x5C");
    EXPECT_EQ(decode(932, "\xEE\xEF"), u"ⅰ");
    EXPECT_EQ(encode(932, u"ⅰ"), "\xFA\x40");
}

// 50220 writes halfwidth katakana as fullwidth ones and reads every
// designation it documents.
TEST(CodePageIso2022jp, HalfwidthKatakanaAreWrittenFullwidth) {
    // The voiced mark stays a character of its own: ｱ, ｶ and ﾞ become the three pairs %", %+ and
    // !+, and ｶﾞ is not joined into ガ. Since decoding gives the fullwidth forms, such text cannot
    // stand in ROUND_TRIPS for 50220.
    EXPECT_EQ(encode(50220, u"ｱｶﾞ"), "\x1B$B%\"%+!+\x1B(B");
    EXPECT_EQ(decode(50220, "\x1B$B%\"%+!+\x1B(B"), u"アカ゛");
}

TEST(CodePageIso2022jp, ReadsEveryDesignation) {
    EXPECT_EQ(decode(50220, "\x1B$@F|\x1B(JA\\\x1B(I1\x1B(BB"), u"日A\\ｱB");
    // 0x0E switches to katakana and 0x0F back without any escape. The literal is split because a
    // hex escape would take the following B as another digit.
    EXPECT_EQ(decode(50220,
                     "A\x0E\x31\x36\x0F"
                     "B"),
              u"AｱｶB");
    // The shift back returns to the set in force before it, here the two-byte one, so the second
    // F| is a pair again with no new escape.
    EXPECT_EQ(decode(50220,
                     "\x1B$BF|\x0E\x31\x0F"
                     "F|\x1B(B"),
              u"日ｱ日");
}

TEST(CodePageIso2022jp, IbmExtensionsAreWrittenInTheirNecSelectedRows) {
    // The pairs |q and y! are the seven-bit forms of 932's \xEE\xEF and \xED\x40. The IBM rows
    // that 932 itself writes have no such form: lead 0xFA would give row (0xFA - 0xC1) * 2 + 0x21
    // = 0x93, beyond the last row 0x7E.
    EXPECT_EQ(encode(50220, u"ⅰ纊"), "\x1B$B|qy!\x1B(B");
    EXPECT_EQ(decode(50220, "\x1B$B|qy!\x1B(B"), u"ⅰ纊");
}

// ---- Substitutions --------------------------------------------------------

struct DecodeSubstitution {
    const char* name;
    UINT codePage;
    std::string bytes;
    std::u16string units;
};

// How much input one substitute covers differs by case. An unmapped pair takes both bytes, so in
// 932 \x81\x20 swallows the space, but a lead byte at the end or before a zero is replaced alone.
// In 65001 a sequence cut short gives one U+FFFD and reading resumes at the byte that broke it:
// \xE3\x81\xE3\x81\x82 gives U+FFFD and あ. \xC0\xAF gives one per byte, while the four bytes of
// \xF4\x90\x80\x80 give three.
const DecodeSubstitution DECODE_SUBSTITUTIONS[] = {
    {"cp932_unmapped_pair_swallows_ascii_trail", 932, "\x41\x81\x20\x42",
     u"A\x30FB"
     u"B"},
    {"cp932_unmapped_pair", 932, "\x85\x40", u"\x30FB"},
    {"cp932_lead_at_end", 932, "A\x81", u"A\x30FB"},
    {"cp932_lead_before_zero", 932, std::string("\x81\0A", 3), std::u16string(u"\x30FB\0A", 3)},
    {"cp932_single_bytes_beyond_glibc", 932, "\x80\xA0\xFD\xFE\xFF",
     u"\x0080\xF8F0\xF8F1\xF8F2\xF8F3"},
    {"cp20932_0x8f_is_no_lead", 20932, "\x8F\xB0\xA1", u"\x008F亜"},
    {"cp20932_control_bytes", 20932, "\x80\x8D\x90\x9F", u"\x0080\x008D\x0090\x009F"},
    {"cp20932_single_bytes_beyond_glibc", 20932, "\xA0\xFF", u"\xF8F0\xF8F3"},
    {"cp20932_jis0212_tilde", 20932, "\xA2\x37", u"~"},
    {"cp20932_unmapped_pair", 20932, "\xA1\x41\xA1\x20", u"\x30FB\x30FB"},
    {"cp20932_lead_at_end", 20932, "\x8E", u"\x30FB"},
    {"cp20932_lead_before_zero", 20932, std::string("\xA4\0", 2), std::u16string(u"\x30FB\0", 2)},
    {"cp65001_invalid_bytes", 65001, "\x80\xC0\xC1\xF5\xFF", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
    {"cp65001_overlong_two_bytes", 65001, "\xC0\xAF", u"\xFFFD\xFFFD"},
    {"cp65001_continuation_out_of_range", 65001, "\xE0\x80\x80\xED\xA0\x80",
     u"\xFFFD\xFFFD\xFFFD\xFFFD"},
    {"cp65001_above_u10ffff", 65001, "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD"},
    {"cp65001_lead_before_no_continuation", 65001,
     "\xE3"
     "AB",
     u"\xFFFD"
     u"AB"},
    // Wine drops the "A" here (its lead runs past the end); we keep it.
    {"cp65001_no_valid_byte_lost_at_the_end", 65001,
     "\xE3"
     "A",
     u"\xFFFD"
     u"A"},
    {"cp65001_cut_short", 65001,
     "\xE3\x81"
     "A\xF0\x9F\x98",
     u"\xFFFD"
     u"A\xFFFD"},
    {"cp65001_cut_short_keeps_what_follows", 65001, "\xE3\x81\xE3\x81\x82", u"\xFFFDあ"},
    {"cp50220_unknown_escape_is_kept", 50220, "\x1BZA\x1B", u"\x001BZA\x001B"},
    {"cp50220_pair_cut_short", 50220, "\x1B$BF\r\n", u"\x30FB\r\n"},
    {"cp50220_unmapped_pair", 50220, "\x1B$B\x22\x2F", u"\x30FB"},
    {"cp50220_katakana_out_of_range", 50220, "\x1B(I\x60", u"\x30FB"},
    {"cp50220_eight_bit_bytes", 50220, "\xB1\x81\x80", u"ｱ\x30FB\x0080"},
};

class CodePageDecodeSubstitution : public ::testing::TestWithParam<DecodeSubstitution> {};

TEST_P(CodePageDecodeSubstitution, GivesTheWindowsUnits) {
    // Checked in one direction, since a substitute does not tell which bytes it replaced.
    EXPECT_EQ(decode(GetParam().codePage, GetParam().bytes), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Rules, CodePageDecodeSubstitution,
                         ::testing::ValuesIn(DECODE_SUBSTITUTIONS),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncodeSubstitution {
    const char* name;
    UINT codePage;
    std::u16string units;
    std::string bytes;
};

// Best fit depends on the code page: « becomes \x81\xE1 in 932 but "?" in 20932. Outside 65001 a
// surrogate pair costs one "?" per unit, while a lone surrogate in 65001 becomes the three bytes
// of U+FFFD. In 50220 the "?" is an ASCII character, so the two-byte set is closed before it and
// opened again for the next kanji.
const EncodeSubstitution ENCODE_SUBSTITUTIONS[] = {
    {"cp932_units_windows_leaves_unmapped", 932, u"\x2014\x2016\x203E\x2212\x301C", "?????"},
    {"cp932_best_fit", 932, u"©«Àéÿµ\x3094",
     "c\x81\xE1"
     "Aey\x83\xCA\x83\x94"},
    {"cp932_yen_and_wave", 932, u"¥\xFF5E", "\\\x81\x60"},
    {"cp932_single_bytes_beyond_glibc", 932, u"\x0080\xF8F0\xF8F1\xF8F2\xF8F3",
     "\x80\xA0\xFD\xFE\xFF"},
    {"cp932_surrogates", 932,
     u"\xD800"
     u"A\xD83D\xDE00",
     "?A??"},
    {"cp932_unmapped", 932, u"€한", "??"},
    {"cp20932_units_windows_leaves_unmapped", 20932, u"\x0080\x008E\x008F\x009F¥\x203E\xFF5E",
     "???????"},
    {"cp20932_no_best_fit", 20932, u"«µ²\x3094\xF8F0", "?????"},
    {"cp20932_surrogates", 20932, u"\xD83D\xDE00", "??"},
    {"cp65001_lone_surrogates", 65001,
     u"\xDC00\xD800"
     u"A",
     "\xEF\xBF\xBD\xEF\xBF\xBD"
     "A"},
    {"cp50220_unmapped_is_ascii", 50220, u"日\x2014本", "\x1B$BF|\x1B(B?\x1B$BK\\\x1B(B"},
    {"cp50220_beyond_jis0208_rows", 50220, u"\xE000\xD83D\xDE00", "???"},
    {"cp50220_best_fit", 50220, u"À«", "A\x1B$B\"c\x1B(B"},
};

class CodePageEncodeSubstitution : public ::testing::TestWithParam<EncodeSubstitution> {};

TEST_P(CodePageEncodeSubstitution, GivesTheWindowsBytes) {
    EXPECT_EQ(encode(GetParam().codePage, GetParam().units), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rules, CodePageEncodeSubstitution,
                         ::testing::ValuesIn(ENCODE_SUBSTITUTIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes or units, a conversion with flags 0 succeeds and the
// measuring call tells exactly what the converting call writes.
TEST(CodePageSubstitution, NothingEverFailsToConvert) {
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 random(20932);
    // Starts at 1 because an empty input is an error by contract and would fail the assertions
    // below.
    std::uniform_int_distribution<int> length(1, 12);
    // Draws int and casts later, since the standard does not define this distribution for
    // character types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    for (UINT codePage : {CP_ACP, CP_OEMCP, 932u, 20932u, 50220u, 65001u}) {
        for (int round = 0; round < 5000; ++round) {
            std::string bytes;
            std::u16string units;
            for (int i = length(random); i > 0; --i) {
                bytes.push_back(static_cast<char>(byte(random)));
                units.push_back(static_cast<char16_t>(unit(random)));
            }
            ASSERT_TRUE(decode(codePage, bytes)) << "code page " << codePage;
            ASSERT_TRUE(encode(codePage, units)) << "code page " << codePage;
        }
    }
}

// Runs of three-byte sequences are read several at a time. Whatever comes
// before and after it, each piece of UTF-8 below decodes as it does alone
// (each begins where a piece may begin, so none extends its neighbour), and
// a buffer that ends anywhere in the text is never written beyond its end.
TEST(CodePageUtf8, PiecesDecodeInAnyNeighbourhoodAsTheyDoAlone) {
    // The order matters: the distribution named common picks indices 2 to 6, the plain three-byte
    // sequences, so a new piece belongs after them. No piece begins with a continuation byte,
    // which is why the stray \x80 follows an "A": on its own it could complete a cut-off \xE3\x81
    // before it.
    const std::string pieces[] = {"A",
                                  "\x7F",
                                  "\xE3\x81\x82",
                                  "\xE1\x80\x80",
                                  "\xEC\xBF\xBF",
                                  "\xEE\x80\x80",
                                  "\xEF\xBF\xBF",
                                  "\xE0\xA0\x80",
                                  "\xED\x9F\xBF",
                                  "\xE0\x80\x80",
                                  "\xED\xA0\x80",
                                  "\xC3\xA9",
                                  "\xF0\x9F\x98\x80",
                                  "\xE3\x81",
                                  "\xF0\x9F\x98",
                                  "\xE3",
                                  "A\x80",
                                  "\xC0\xAF",
                                  std::string("\0", 1)};
    std::vector<std::u16string> alone;
    for (const std::string& piece : pieces) {
        // A piece that fails alone leaves this marker in the expected text, so the comparison
        // fails instead of the piece vanishing.
        alone.push_back(decode(65001, piece).value_or(u"(fails)"));
    }
    std::mt19937 random(65001);
    // Mostly the common three-byte form, so that long runs of it occur.
    std::uniform_int_distribution<std::size_t> common(2, 6);
    std::uniform_int_distribution<std::size_t> any(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        std::u16string expected;
        for (int count = 0; count < 40; ++count) {
            // Three draws in four come from the common pieces; the fourth may be any piece and
            // breaks the run.
            const std::size_t piece = coin(random) == 0 ? any(random) : common(random);
            bytes += pieces[piece];
            expected += alone[piece];
        }
        ASSERT_EQ(decode(65001, bytes), expected) << round;

        const int byteCount = static_cast<int>(bytes.size());
        // (A room of 0 asks for the measure instead.)
        for (std::size_t room = 1; room < expected.size(); room += 1 + room / 8) {
            std::u16string units(expected.size() + 8, u'#');
            SetLastError(0);
            ASSERT_EQ(MultiByteToWideChar(65001, 0, bytes.data(), byteCount,
                                          wideUnits(units.data()), static_cast<int>(room)),
                      0);
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
            // Units before room may have been written by the failed call; those from room on must
            // still be '#', a character that no piece decodes to.
            ASSERT_EQ(units.substr(room), std::u16string(units.size() - room, u'#'))
                << round << " room " << room;
        }
    }
}

// ---- The calling contract -------------------------------------------------

class CodePageContract : public ::testing::TestWithParam<UINT> {};

TEST_P(CodePageContract, MeasuresThenConvertsWithoutAddingAnything) {
    const UINT codePage = GetParam();
    // The explicit length keeps the zero unit. The decoded text is not compared with this one
    // because 50220 turns ｱ into ア.
    const std::u16string text(u"A\0日ｱ", 4);
    const auto bytes = encode(codePage, text);
    ASSERT_TRUE(bytes);
    const int byteCount = static_cast<int>(bytes->size());

    std::u16string buffer(16, u'#');
    const int needed = MultiByteToWideChar(codePage, 0, bytes->data(), byteCount, nullptr, 0);
    const int written =
        MultiByteToWideChar(codePage, 0, bytes->data(), byteCount, wideUnits(buffer.data()), 16);
    ASSERT_GT(needed, 0);
    EXPECT_EQ(written, needed);
    // With an explicit length no terminator is added, so the unit right after the result must
    // still be '#'.
    EXPECT_EQ(buffer.substr(static_cast<std::size_t>(written)),
              std::u16string(16 - static_cast<std::size_t>(written), u'#'));

    std::string byteBuffer(32, '#');
    const int encoded = WideCharToMultiByte(codePage, 0, wideUnits(text.data()), 4,
                                            byteBuffer.data(), 32, nullptr, nullptr);
    EXPECT_EQ(encoded, byteCount);
    EXPECT_EQ(byteBuffer.substr(0, static_cast<std::size_t>(encoded)), *bytes);
    EXPECT_EQ(byteBuffer.substr(static_cast<std::size_t>(encoded)),
              std::string(32 - static_cast<std::size_t>(encoded), '#'));
}

TEST_P(CodePageContract, FailsWhenTheBufferIsTooSmall) {
    const UINT codePage = GetParam();
    const std::u16string text(u"日本");
    const auto bytes = encode(codePage, text);
    ASSERT_TRUE(bytes);

    char16_t units[1];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes->data(), static_cast<int>(bytes->size()),
                                  wideUnits(units), 1),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // One byte short is the tightest case: in 50220 the ten bytes of 日本 lack just the last byte of
    // the closing escape.
    std::string small(bytes->size() - 1, '\0');
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, wideUnits(text.data()), 2, small.data(),
                                  static_cast<int>(small.size()), nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_P(CodePageContract, RejectsBadArguments) {
    const UINT codePage = GetParam();
    char16_t units[4];
    char bytes[4];
    struct Call {
        const char* input;
        int inputLength;
        bool withBuffer;
        int bufferLength;
    };
    // Each row goes through both functions, with every other argument valid, so that the one fault
    // named beside it must cause the error.
    const Call badCalls[] = {
        {"A", 0, false, 0},      // nothing to convert
        {nullptr, 1, false, 0},  // no input
        {"A", -2, false, 0},     // a negative length other than -1
        {"A", 1, false, 4},      // a buffer size without a buffer
        {"A", 1, true, -1},      // a negative buffer size
    };
    for (const Call& call : badCalls) {
        SetLastError(0);
        EXPECT_EQ(
            MultiByteToWideChar(codePage, 0, call.input, call.inputLength,
                                call.withBuffer ? wideUnits(units) : nullptr, call.bufferLength),
            0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        const WCHAR* wide = call.input == nullptr ? nullptr : wideUnits(u"A");
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide, call.inputLength,
                                      call.withBuffer ? bytes : nullptr, call.bufferLength, nullptr,
                                      nullptr),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_P(CodePageContract, MinusOneLengthIncludesTheTerminator) {
    const UINT codePage = GetParam();
    // Two characters and the terminator make 3 in all code pages tested, since ASCII needs no
    // escape in 50220.
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, "AB", -1, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, wideUnits(u"AB"), -1, nullptr, 0, nullptr, nullptr),
              3);
}

TEST_P(CodePageContract, RejectsFlags) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(GetParam(), 1, "A", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// ASCII is converted many values at a time: runs of every length around
// other characters give what their characters give one by one, and a buffer
// too small for the result is never written beyond the count it was given.
TEST_P(CodePageContract, AsciiRunsOfEveryLengthConvertAsTheirCharacters) {
    const UINT codePage = GetParam();
    for (std::size_t length = 0; length < 40; ++length) {
        std::u16string run;
        for (std::size_t i = 0; i < length; ++i) {
            // Yields '!' to '~'. As 7 and 94 share no factor, the up to 39 characters of a run all
            // differ, so a misplaced block shows. '#' would first come at i = 54 (378 % 94 = 2),
            // so it stays free to mark untouched units below.
            run += static_cast<char16_t>(u'!' + (i * 7) % 94);
        }
        const std::u16string text = u"日" + run + u"本" + run;
        const auto bytes = encode(codePage, text);
        ASSERT_TRUE(bytes) << length;
        EXPECT_EQ(decode(codePage, *bytes), text) << length;
        // In 50220 each character encoded alone carries its own escapes: 日 and 本 take 8 bytes
        // each, but 10 together.
        if (codePage != 50220u) {  // where the bytes of a text are those of its characters
            std::string joined;
            for (const char16_t unit : text) {
                joined += encode(codePage, std::u16string(1, unit)).value_or("?");
            }
            EXPECT_EQ(*bytes, joined) << length;
        }

        const int byteCount = static_cast<int>(bytes->size());
        // One unit too few. The text has at least two units, so this is never 0, which would ask
        // for the measure.
        const auto room = static_cast<int>(text.size()) - 1;
        std::u16string units(text.size() + 16, u'#');
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes->data(), byteCount,
                                      wideUnits(units.data()), room),
                  0);
        EXPECT_EQ(units.substr(static_cast<std::size_t>(room)),
                  std::u16string(units.size() - static_cast<std::size_t>(room), u'#'))
            << length;
        std::string narrow(bytes->size() + 16, '#');
        EXPECT_EQ(
            WideCharToMultiByte(codePage, 0, wideUnits(text.data()), static_cast<int>(text.size()),
                                narrow.data(), byteCount - 1, nullptr, nullptr),
            0);
        EXPECT_EQ(narrow.substr(static_cast<std::size_t>(byteCount - 1)),
                  std::string(narrow.size() - static_cast<std::size_t>(byteCount - 1), '#'))
            << length;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCodePage, CodePageContract,
                         ::testing::Values(CP_ACP, CP_OEMCP, 932u, 20932u, 50220u, 65001u));

// A plain TEST may share this suite name, as the parameterised tests run under
// EveryCodePage/CodePageContract.
TEST(CodePageContract, RejectsUnknownCodePages) {
    // 50221 and 51932 are numbered close to supported pages and must still be refused, not taken
    // for them.
    for (UINT codePage : {2u, 437u, 1252u, 50221u, 51932u, 65000u}) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "A", 1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        SetLastError(0);
        EXPECT_EQ(
            WideCharToMultiByte(codePage, 0, wideUnits(u"A"), 1, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(CodePageContract, ReportsAndReplacesTheDefaultCharacter) {
    char bytes[8];
    // Starts as TRUE so that the first call has to write FALSE itself.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(932, 0, wideUnits(u"A日"), 2, bytes, 8, nullptr, &usedDefault),
              3);
    EXPECT_EQ(usedDefault, FALSE);
    EXPECT_EQ(WideCharToMultiByte(932, 0, wideUnits(u"A€"), 2, bytes, 8, "*", &usedDefault), 2);
    EXPECT_EQ(usedDefault, TRUE);
    EXPECT_EQ(std::string(bytes, 2), "A*");

    SetLastError(0);
    // "A" needs no substitute, so it is the pointer alone that makes 65001 refuse the call.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, wideUnits(u"A"), 1, bytes, 8, nullptr, &usedDefault),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
