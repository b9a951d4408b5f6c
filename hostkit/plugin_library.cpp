// The plug-in library's pieces that are the same on both platforms.

#include "hostkit/plugin_library.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

namespace chatterwick::hostkit {

// Judges only the three function pointers, so it tells something useful only after the exports
// have been looked up. With load alone found, the list reads "request, unload".
std::string missingExports(const PluginLibrary& library) {
    std::string missing;
    auto note = [&missing](bool found, const char* name) {
        if (!found) {
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    };
    note(library.load != nullptr, "load");
    note(library.request != nullptr, "request");
    note(library.unload != nullptr, "unload");
    return missing.empty()
               ? missing
               : "the plug-in " + pathText(library.path()) + " lacks the export(s) " + missing;
}

namespace {

// Combines the first count bytes, lowest first, starting from the highest index. The bytes 0x64,
// 0x86 with count 2 give 0x86, then 0x8600 | 0x64 = 0x8664; later bytes are ignored. The count
// must not exceed 4.
std::uint32_t littleEndian(const std::array<unsigned char, 4>& bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

enum class LibraryFormat { none, elf, pe };

struct LibraryHeader {
    LibraryFormat format = LibraryFormat::none;
    // Empty with a known format means that the header names a width or machine not handled here;
    // widthMismatch then raises no objection.
    std::optional<int> width;  // in bits
};

// The format and width of an ELF or PE library from its headers.
LibraryHeader libraryHeader(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 4> bytes{};
    // Each successful call replaces the shared bytes, so a caller must finish with the old ones
    // first. It fails when fewer than four bytes remain, and the stream then stays failed, so
    // callers return at once.
    const auto readAt = [&](std::streamoff offset) {
        file.seekg(offset);
        return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), 4));
    };
    if (!readAt(0)) {
        return {};
    }
    if (bytes == std::array<unsigned char, 4>{0x7f, 'E', 'L', 'F'}) {
        // The byte at offset 4 of an ELF file is its class: 1 for 32-bit, 2 for 64-bit.
        if (!readAt(4)) {
            return {};
        }
        return {LibraryFormat::elf, bytes[0] == 1   ? 32
                                    : bytes[0] == 2 ? std::optional<int>(64)
                                                    : std::nullopt};
    }
    // The order matters: the "MZ" test needs the bytes from offset 0, and the read at 0x3c then
    // replaces them with the offset of the PE header.
    if (bytes[0] != 'M' || bytes[1] != 'Z' || !readAt(0x3c)) {
        return {};
    }
    const std::streamoff header = littleEndian(bytes, 4);
    // The signature is compared before the second read overwrites it. That read fetches four
    // bytes, of which the switch uses the first two, the machine field.
    if (!readAt(header) || bytes != std::array<unsigned char, 4>{'P', 'E', 0, 0} ||
        !readAt(header + 4)) {
        return {};
    }
    switch (littleEndian(bytes, 2)) {
        case 0x014c:  // i386
            return {LibraryFormat::pe, 32};
        case 0x8664:  // x86-64
        case 0xaa64:  // ARM64
            return {LibraryFormat::pe, 64};
        default:
            return {LibraryFormat::pe, std::nullopt};
    }
}

#ifdef _WIN32
constexpr LibraryFormat OWN_FORMAT = LibraryFormat::pe;
#else
constexpr LibraryFormat OWN_FORMAT = LibraryFormat::elf;
#endif
// Pointer size in bits: 4-byte pointers give 32, 8-byte ones 64.
constexpr int PROGRAM_WIDTH = static_cast<int>(sizeof(void*) * 8);

}  // namespace

std::filesystem::path pathFromText(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path pluginPathAsGiven(const std::string& path) {
    const std::filesystem::path given = pathFromText(path);
    return given.has_parent_path() || given.is_absolute() ? given
                                                          : std::filesystem::path(".") / given;
}

std::string widthMismatch(const std::filesystem::path& path) {
    const auto width = libraryHeader(path).width;
    if (!width || *width == PROGRAM_WIDTH) {
        return {};
    }
    const std::string mismatch = "it is a " + std::to_string(*width) +
                                 "-bit library and this program is " +
                                 std::to_string(PROGRAM_WIDTH) + "-bit; ";
    // The host is a 32-bit Windows program: a 64-bit plug-in is built wrongly
    // for it, while a 32-bit one only needs the tool of its width.
    return mismatch + (*width == 64 ? "the host loads only 32-bit plug-ins: build the plug-in for "
                                      "i686 (or check it with a 64-bit build of chatterwick-host)"
                                    : "use the 32-bit (i686) build of chatterwick-host");
}

bool hostCannotLoad(const std::filesystem::path& path) {
    // The 64-bit Windows build of the tool plays a 64-bit host, so that
    // plug-ins built so can be tested; every other build speaks of the host.
#ifdef _WIN32
    constexpr bool PLAYS_32_BIT_HOST = PROGRAM_WIDTH == 32;
#else
    constexpr bool PLAYS_32_BIT_HOST = true;
#endif
    const LibraryHeader header = libraryHeader(path);
    return PLAYS_32_BIT_HOST && header.format == LibraryFormat::pe && header.width == 64;
}

std::string unloadableBecause(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code reports failure through the status instead of throwing. It
    // follows symbolic links, so a link is judged by its target.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return "there is no such file";
    }
    if (std::filesystem::is_directory(status)) {
        return "it is a folder, not a library";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "it is not a regular file";
    }
    const LibraryHeader header = libraryHeader(path);
    if (header.format == LibraryFormat::none) {
        return "it is not a library (neither ELF nor PE)";
    }
    // The format is compared before the width, since advice about widths would mislead for a
    // library of the other system: a 32-bit PE file given to a 64-bit Linux build gets the Wine
    // message.
    if (header.format != OWN_FORMAT) {
        return header.format == LibraryFormat::pe
                   ? "it is a Windows library (PE) and this is the Linux build; run the Windows "
                     "build of chatterwick-host under Wine"
                   : "it is a Linux library (ELF) and this is the Windows build; use the Linux "
                     "build of chatterwick-host";
    }
    return widthMismatch(path);
}

std::string pathText(const std::filesystem::path& path) {
    // In C++20 u8string yields char8_t, which does not convert to std::string, so the bytes are
    // copied one by one and stay UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace chatterwick::hostkit
