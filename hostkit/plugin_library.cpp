// The plug-in library's pieces that are the same on both platforms.

#include "hostkit/plugin_library.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

namespace chatterwick::hostkit {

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

std::uint32_t littleEndian(const std::array<unsigned char, 4>& bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The width of an ELF or PE library from its headers, in bits.
std::optional<int> libraryWidth(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 4> bytes{};
    const auto readAt = [&](std::streamoff offset) {
        file.seekg(offset);
        return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), 4));
    };
    if (!readAt(0)) {
        return std::nullopt;
    }
    if (bytes == std::array<unsigned char, 4>{0x7f, 'E', 'L', 'F'}) {
        if (!readAt(4)) {
            return std::nullopt;
        }
        return bytes[0] == 1 ? 32 : bytes[0] == 2 ? std::optional<int>(64) : std::nullopt;
    }
    if (bytes[0] != 'M' || bytes[1] != 'Z' || !readAt(0x3c)) {
        return std::nullopt;
    }
    const std::streamoff header = littleEndian(bytes, 4);
    if (!readAt(header) || bytes != std::array<unsigned char, 4>{'P', 'E', 0, 0} ||
        !readAt(header + 4)) {
        return std::nullopt;
    }
    switch (littleEndian(bytes, 2)) {
        case 0x014c:  // i386
            return 32;
        case 0x8664:  // x86-64
        case 0xaa64:  // ARM64
            return 64;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::filesystem::path pluginPathAsGiven(const std::string& path) {
    const std::filesystem::path given(path);
    return given.has_parent_path() || given.is_absolute() ? given
                                                          : std::filesystem::path(".") / given;
}

std::string widthMismatch(const std::filesystem::path& path) {
    constexpr int PROGRAM_WIDTH = static_cast<int>(sizeof(void*) * 8);
    const auto width = libraryWidth(path);
    if (!width || *width == PROGRAM_WIDTH) {
        return {};
    }
    return "it is a " + std::to_string(*width) + "-bit library and this program is " +
           std::to_string(PROGRAM_WIDTH) + "-bit; use the " + std::to_string(*width) +
           "-bit build of chatterwick-host";
}

std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace chatterwick::hostkit
