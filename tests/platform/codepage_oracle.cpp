// A Windows program that records what the platform's own MultiByteToWideChar and
// WideCharToMultiByte (flags 0, no default character) answer for a fixed set of
// inputs, so that a native test can compare the Linux stand-in with it.
//
//   codepage_oracle.exe <dump file>
//
// Dump format, little-endian, one record after another:
//   u32 code page, u8 direction (0 decode, 1 encode), u16 input length,
//   the input (bytes, or 16-bit units when encoding),
//   i32 measured, u32 error after measuring (0 unless measured is 0),
//   i32 written,  u32 error after converting (0 unless written is 0),
//   the output (written 16-bit units when decoding, written bytes when encoding).
//
// Code pages 932, 20932 and 65001 are given by number: the system code pages
// (CP_ACP, CP_OEMCP) follow the host system's locale here, not the Japanese one.
// 50220 is left out: this platform may not implement it.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Dump {
  public:
    void decode(UINT codePage, const std::string& bytes) {
        header(codePage, 0, bytes.size());
        data_.append(bytes);
        const int length = static_cast<int>(bytes.size());
        SetLastError(0);
        const int measured = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
        result(measured);
        std::vector<wchar_t> units(measured > 0 ? measured : 1);
        SetLastError(0);
        const int written =
            MultiByteToWideChar(codePage, 0, bytes.data(), length, units.data(), measured);
        result(written);
        for (int i = 0; i < written; ++i) {
            u16(static_cast<std::uint16_t>(units[i]));
        }
    }

    void encode(UINT codePage, const std::u16string& units) {
        header(codePage, 1, units.size());
        for (char16_t unit : units) {
            u16(unit);
        }
        const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
        const int length = static_cast<int>(units.size());
        SetLastError(0);
        const int measured =
            WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
        result(measured);
        std::string bytes(measured > 0 ? measured : 1, '\0');
        SetLastError(0);
        const int written = WideCharToMultiByte(codePage, 0, wide, length, bytes.data(), measured,
                                                nullptr, nullptr);
        result(written);
        if (written > 0) {
            data_.append(bytes, 0, written);
        }
    }

    bool save(const char* path) const {
        std::FILE* file = std::fopen(path, "wb");
        if (file == nullptr) {
            return false;
        }
        const bool complete = std::fwrite(data_.data(), 1, data_.size(), file) == data_.size();
        return std::fclose(file) == 0 && complete;
    }

  private:
    void header(UINT codePage, std::uint8_t direction, std::size_t length) {
        u32(codePage);
        data_.push_back(static_cast<char>(direction));
        u16(static_cast<std::uint16_t>(length));
    }
    void result(int value) {
        u32(static_cast<std::uint32_t>(value));
        u32(value == 0 ? GetLastError() : 0);
    }
    void u16(std::uint16_t value) {
        data_.push_back(static_cast<char>(value & 0xFF));
        data_.push_back(static_cast<char>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value & 0xFFFF));
        u16(static_cast<std::uint16_t>(value >> 16));
    }

    std::string data_;
};

std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Every byte alone; every high byte (each lead byte among them) followed by
// every byte, at the end and before "A"; so each lead byte is also seen at the
// end of the input and before a zero byte.
void dumpDoubleByteDecode(Dump& dump, UINT codePage) {
    for (int first = 0; first < 256; ++first) {
        dump.decode(codePage, bytesOf({first}));
    }
    for (int first = 0x80; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            dump.decode(codePage, bytesOf({first, second}));
            dump.decode(codePage, bytesOf({first, second, 'A'}));
        }
    }
}

// The three-byte 0x8F forms of EUC-JP (JIS X 0212), every second and third byte.
void dumpEucThreeByteForms(Dump& dump) {
    for (int second = 0; second < 256; ++second) {
        for (int third = 0; third < 256; ++third) {
            dump.decode(20932, bytesOf({0x8F, second, third}));
        }
    }
}

// Lead bytes followed by bytes chosen to sit on every boundary of the
// continuation ranges: overlongs, encoded surrogates, values above U+10FFFF,
// lone continuation bytes and sequences cut short, at the end and before "A".
void dumpUtf8Decode(Dump& dump) {
    const int probes[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                          0xA0, 0xBF, 0xC0, 0xC2, 0xE3, 0xF0, 0xFF};
    for (int first = 0; first < 256; ++first) {
        dump.decode(65001, bytesOf({first}));
        for (int second = 0; second < 256; ++second) {
            dump.decode(65001, bytesOf({first, second}));
            dump.decode(65001, bytesOf({first, second, 'A'}));
        }
    }
    for (int first = 0xC0; first < 256; ++first) {
        for (int second : probes) {
            for (int third : probes) {
                dump.decode(65001, bytesOf({first, second, third}));
                dump.decode(65001, bytesOf({first, second, third, 'A'}));
                if (first < 0xF0) {
                    continue;
                }
                for (int fourth : probes) {
                    dump.decode(65001, bytesOf({first, second, third, fourth}));
                    dump.decode(65001, bytesOf({first, second, third, fourth, 'A'}));
                }
            }
        }
    }
}

// Every BMP unit alone, surrogates included, then surrogates in company.
void dumpEncode(Dump& dump, UINT codePage) {
    for (int unit = 0; unit < 0x10000; ++unit) {
        dump.encode(codePage, std::u16string(1, static_cast<char16_t>(unit)));
    }
    const std::u16string surrogateCases[] = {
        {0xD800, 0xDC00},      {0xD83D, 0xDE00},         {0xDBFF, 0xDFFF}, {0xD800, 'A'},
        {0xDC00, 'A'},         {0xDC00, 0xD800},         {'A', 0xD800},    {'A', 0xDC00},
        {0xD842, 0xDFB7, 'A'}, {0xD800, 0xD800, 0xDC00},
    };
    for (const auto& units : surrogateCases) {
        dump.encode(codePage, units);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: codepage_oracle <dump file>\n");
        return 2;
    }
    Dump dump;
    for (UINT codePage : {932u, 20932u}) {
        dumpDoubleByteDecode(dump, codePage);
    }
    dumpEucThreeByteForms(dump);
    dumpUtf8Decode(dump);
    for (UINT codePage : {932u, 20932u, 65001u}) {
        dumpEncode(dump, codePage);
    }
    if (!dump.save(argv[1])) {
        std::fprintf(stderr, "codepage_oracle: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
