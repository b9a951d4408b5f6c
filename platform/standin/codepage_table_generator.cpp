// Build-time generator of the stand-in's code page tables (codepage_tables.h).
// Asks glibc's iconv, charsets CP932 and EUC-JP, for every character once,
// folds in the rules of codepage_rules.h and writes a C++ source of constant
// tables. Nothing calls iconv at run time.
//
//   codepage_table_generator <output .cpp>

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/standin/codepage_rules.h"
#include "platform/standin/codepage_tables.h"

namespace {

using namespace chatterwick::standin;

constexpr std::size_t UNIT_COUNT = 0x10000;

bool isSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// One iconv conversion descriptor, reset before every character.
class Charset {
  public:
    Charset(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~Charset() {
        if (valid()) {
            iconv_close(descriptor_);
        }
    }
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing.
    std::optional<std::string> convert(const std::string& input) {
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        std::string source = input;
        std::array<char, 16> target{};
        char* in = source.data();
        std::size_t inLeft = source.size();
        char* out = target.data();
        std::size_t outLeft = target.size();
        if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 ||
            iconv(descriptor_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        return std::string(target.data(), out);
    }

  private:
    iconv_t descriptor_;
};

// Decoding: the bytes as exactly one BMP unit, or nothing.
std::optional<char16_t> decodeOne(Charset& decoder, const std::string& bytes) {
    const auto utf16 = decoder.convert(bytes);
    if (!utf16 || utf16->size() != 2) {
        return std::nullopt;
    }
    const auto low = static_cast<unsigned char>((*utf16)[0]);
    const auto high = static_cast<unsigned char>((*utf16)[1]);
    const unsigned unit = low | (high << 8);
    if (isSurrogate(unit)) {
        return std::nullopt;
    }
    return static_cast<char16_t>(unit);
}

// Encoding: the bytes of one unit, or nothing.
std::optional<std::string> encodeOne(Charset& encoder, unsigned unit) {
    if (isSurrogate(unit)) {
        return std::nullopt;
    }
    const std::string utf16{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return encoder.convert(utf16);
}

std::string bytesOf(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

struct DoubleByteData {
    std::vector<char16_t> singleUnits = std::vector<char16_t>(256);
    std::vector<std::uint8_t> leadRows = std::vector<std::uint8_t>(256);
    std::vector<char16_t> pairUnits;
    std::vector<std::uint16_t> unitCodes = std::vector<std::uint16_t>(UNIT_COUNT, NO_CODE);

    template <typename IsLead>
    void assignLeadRows(IsLead leads) {
        unsigned rows = 0;
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (leads(byte)) {
                leadRows[byte] = static_cast<std::uint8_t>(++rows);
            }
        }
        pairUnits.assign(rows * 256, rules::DOUBLE_BYTE_DEFAULT_UNIT);
    }
    char16_t& pair(unsigned lead, unsigned trail) {
        return pairUnits[(leadRows[lead] - 1u) * 256 + trail];
    }
    bool isLead(unsigned byte) const { return leadRows[byte] != 0; }
};

std::uint16_t codeOf(const std::string& bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return static_cast<std::uint16_t>(bytes.size() == 1 ? byte(0) : byte(0) << 8 | byte(1));
}

// ---- 932 ------------------------------------------------------------------

DoubleByteData makeCp932() {
    Charset decoder("UTF-16LE", "CP932");
    Charset encoder("CP932", "UTF-16LE");
    if (!decoder.valid() || !encoder.valid()) {
        throw std::runtime_error("glibc iconv lacks the CP932 charset");
    }
    DoubleByteData data;
    data.assignLeadRows(rules::isCp932Lead);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto unit = data.isLead(byte) ? std::nullopt : decodeOne(decoder, bytesOf({byte}));
        data.singleUnits[byte] = unit.value_or(rules::DOUBLE_BYTE_DEFAULT_UNIT);
        for (unsigned trail = 1; data.isLead(byte) && trail < 256; ++trail) {
            if (const auto pairUnit = decodeOne(decoder, bytesOf({byte, trail}))) {
                data.pair(byte, trail) = *pairUnit;
            }
        }
    }
    for (unsigned unit = 0; unit < UNIT_COUNT; ++unit) {
        if (const auto bytes = encodeOne(encoder, unit)) {
            data.unitCodes[unit] = codeOf(*bytes);
        }
    }
    for (const auto& extra : rules::CP932_EXTRA_SINGLE_BYTES) {
        data.singleUnits[extra.byte] = extra.unit;
        data.unitCodes[extra.unit] = extra.byte;
    }
    for (char16_t unit : rules::CP932_UNMAPPED_UNITS) {
        data.unitCodes[unit] = NO_CODE;
    }
    for (const auto& bestFit : rules::CP932_BEST_FIT) {
        data.unitCodes[bestFit.unit] = bestFit.code;
    }
    return data;
}

// ---- 20932 ----------------------------------------------------------------

void addCp20932UserRows(DoubleByteData& data) {
    for (unsigned lead = rules::CP20932_USER_FIRST_LEAD; lead <= rules::CP20932_USER_LAST_LEAD;
         ++lead) {
        const unsigned cellsBefore = (lead - rules::CP20932_USER_FIRST_LEAD) * 94;
        for (unsigned cell = 0; cell < 94; ++cell) {
            const auto jis0208 =
                static_cast<char16_t>(rules::CP20932_USER_JIS0208_FIRST_UNIT + cellsBefore + cell);
            const auto jis0212 =
                static_cast<char16_t>(rules::CP20932_USER_JIS0212_FIRST_UNIT + cellsBefore + cell);
            data.pair(lead, 0xA1 + cell) = jis0208;
            data.pair(lead, 0x21 + cell) = jis0212;
            data.unitCodes[jis0208] = static_cast<std::uint16_t>(lead << 8 | (0xA1 + cell));
            data.unitCodes[jis0212] = static_cast<std::uint16_t>(lead << 8 | (0x21 + cell));
        }
    }
}

// glibc's EUC-JP bytes for one unit, in 20932's two-byte form.
std::uint16_t cp20932CodeOf(const std::string& bytes) {
    if (bytes.size() == 3) {  // 8F xx yy: JIS X 0212
        const auto second = static_cast<unsigned char>(bytes[1]);
        const auto third = static_cast<unsigned char>(bytes[2]);
        return static_cast<std::uint16_t>(second << 8 | (third & 0x7F));
    }
    return codeOf(bytes);
}

DoubleByteData makeCp20932() {
    Charset decoder("UTF-16LE", "EUC-JP");
    Charset encoder("EUC-JP", "UTF-16LE");
    if (!decoder.valid() || !encoder.valid()) {
        throw std::runtime_error("glibc iconv lacks the EUC-JP charset");
    }
    DoubleByteData data;
    data.assignLeadRows(rules::isCp20932Lead);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto unit = byte < 0x80 ? decodeOne(decoder, bytesOf({byte})) : std::nullopt;
        data.singleUnits[byte] = unit.value_or(rules::DOUBLE_BYTE_DEFAULT_UNIT);
        if (rules::isCp20932ControlByte(byte)) {
            data.singleUnits[byte] = static_cast<char16_t>(byte);
        }
        for (unsigned trail = 1; data.isLead(byte) && trail < 256; ++trail) {
            const bool jis0212 = byte != 0x8E && trail >= 0x21 && trail <= 0x7E;
            const auto bytes =
                jis0212 ? bytesOf({0x8F, byte, trail | 0x80}) : bytesOf({byte, trail});
            if (const auto pairUnit = decodeOne(decoder, bytes)) {
                data.pair(byte, trail) = *pairUnit;
            }
        }
    }
    for (const auto& extra : rules::CP20932_EXTRA_SINGLE_BYTES) {
        data.singleUnits[extra.byte] = extra.unit;
    }
    for (const auto& override : rules::CP20932_PAIR_OVERRIDES) {
        data.pair(override.pair >> 8, override.pair & 0xFF) = override.unit;
    }
    for (unsigned unit = 0; unit < UNIT_COUNT; ++unit) {
        if (const auto bytes = encodeOne(encoder, unit)) {
            data.unitCodes[unit] = cp20932CodeOf(*bytes);
        }
    }
    addCp20932UserRows(data);
    for (const auto& range : rules::CP20932_UNMAPPED_UNITS) {
        for (unsigned unit = range.first; unit <= range.last; ++unit) {
            data.unitCodes[unit] = NO_CODE;
        }
    }
    return data;
}

// ---- 50220 ----------------------------------------------------------------

// A 932 pair inside JIS X 0208's 94 rows (lead 0x81-0x9F or 0xE0-0xEF) as its
// JIS code; NO_CODE otherwise.
std::uint16_t jisFromCp932(std::uint16_t code) {
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    const bool leadInRows = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
    const bool trailValid = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
    if (code < 0x100 || !leadInRows || !trailValid) {
        return NO_CODE;
    }
    const unsigned rowPair = lead - (lead <= 0x9F ? 0x70 : 0xB0);
    if (trail >= 0x9F) {
        return static_cast<std::uint16_t>((rowPair * 2) << 8 | (trail - 0x7E));
    }
    return static_cast<std::uint16_t>((rowPair * 2 - 1) << 8 |
                                      (trail - (trail >= 0x80 ? 0x20 : 0x1F)));
}

// For units that 932 writes in the IBM extension rows (lead 0xFA-0xFC, beyond
// JIS X 0208's rows), the NEC-selected pair (lead 0xED-0xEE) with the same
// unit, which does lie in JIS X 0208's rows.
std::vector<std::uint16_t> necSelectedCodes(DoubleByteData& cp932) {
    std::vector<std::uint16_t> codes(UNIT_COUNT, NO_CODE);
    for (unsigned lead = 0xED; lead <= 0xEE; ++lead) {
        for (unsigned trail = 1; trail < 256; ++trail) {
            const char16_t unit = cp932.pair(lead, trail);
            if (unit != rules::DOUBLE_BYTE_DEFAULT_UNIT && codes[unit] == NO_CODE) {
                codes[unit] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
    return codes;
}

std::vector<std::uint16_t> makeIso2022jpCodes(DoubleByteData& cp932) {
    const auto necSelected = necSelectedCodes(cp932);
    static_assert(std::size(rules::FULLWIDTH_FOR_HALFWIDTH_KATAKANA) - 1 ==
                  rules::HALFWIDTH_KATAKANA_LAST - rules::HALFWIDTH_KATAKANA_FIRST + 1);
    std::vector<std::uint16_t> codes(UNIT_COUNT, NO_CODE);
    for (unsigned unit = 0; unit < UNIT_COUNT; ++unit) {
        unsigned source = unit;
        std::uint16_t code = cp932.unitCodes[unit];
        if (code >= 0xA1 && code <= 0xDF) {  // halfwidth katakana, or a best fit onto one
            source = rules::FULLWIDTH_FOR_HALFWIDTH_KATAKANA[cp932.singleUnits[code] -
                                                             rules::HALFWIDTH_KATAKANA_FIRST];
            code = cp932.unitCodes[source];
        }
        if (code < 0x80) {
            codes[unit] = code;
        } else if (code != NO_CODE) {
            const std::uint16_t jis = jisFromCp932(code);
            codes[unit] = jis != NO_CODE ? jis : jisFromCp932(necSelected[source]);
        }
    }
    return codes;
}

// ---- Output ---------------------------------------------------------------

template <typename Value>
void writeArray(std::ostream& out, const char* type, const char* name,
                const std::vector<Value>& values) {
    out << "const " << type << " " << name << "[" << values.size() << "] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X,", static_cast<unsigned>(values[i]));
        out << (i % 16 == 0 ? "\n    " : " ") << text;
    }
    out << "\n};\n\n";
}

void writeDoubleByte(std::ostream& out, const std::string& name, const DoubleByteData& data) {
    out << "namespace {\n";
    writeArray(out, "char16_t", (name + "_SINGLE_UNITS").c_str(), data.singleUnits);
    writeArray(out, "std::uint8_t", (name + "_LEAD_ROWS").c_str(), data.leadRows);
    writeArray(out, "char16_t", (name + "_PAIR_UNITS").c_str(), data.pairUnits);
    writeArray(out, "std::uint16_t", (name + "_UNIT_CODES").c_str(), data.unitCodes);
    out << "}  // namespace\n\n";
    out << "const DoubleByteTables " << name << "_TABLES = {" << name << "_SINGLE_UNITS, " << name
        << "_LEAD_ROWS, " << name << "_PAIR_UNITS, " << name << "_UNIT_CODES};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: codepage_table_generator <output .cpp>\n";
        return 2;
    }
    try {
        auto cp932 = makeCp932();
        const auto cp20932 = makeCp20932();
        const auto iso2022jp = makeIso2022jpCodes(cp932);
        std::ofstream out(argv[1]);
        out << "// Generated by codepage_table_generator from glibc's CP932 and EUC-JP\n"
               "// charsets and codepage_rules.h. Do not edit.\n\n"
               "#include \"platform/standin/codepage_tables.h\"\n\n"
               "namespace chatterwick::standin {\n\n";
        writeDoubleByte(out, "CP932", cp932);
        writeDoubleByte(out, "CP20932", cp20932);
        writeArray(out, "std::uint16_t", "ISO2022JP_UNIT_CODES", iso2022jp);
        out << "}  // namespace chatterwick::standin\n";
        out.close();
        if (!out) {
            std::cerr << "codepage_table_generator: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& failure) {
        std::cerr << "codepage_table_generator: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
