#pragma once
// The request IDs a plug-in's library holds among its own strings: a
// plug-in compares each ID it answers with a text of its own (a strcmp, a
// table of handlers), so the IDs stand in its data, in a single-byte
// charset or in UTF-16LE. Found there, they are what the checks of the
// plug-in's own requests send when the user names none.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace chatterwick::tool {

// More than a plug-in answers; the checks send each ID many times.
constexpr std::size_t MAX_FOUND_IDS = 32;
// The longest text taken for an ID.
constexpr std::size_t MAX_ID_LENGTH = 64;

struct FoundIds {
    std::vector<std::string> ids;     // in the order they stand in the file, each once
    std::vector<std::string> places;  // where: ".rdata (single-byte)", ".rodata (UTF-16LE)"
    bool cut = false;                 // more were there than MAX_FOUND_IDS
};

// Whether the text is a request ID of the host: an event ("On" and a
// capital letter, then letters, digits and underscores) or one of the
// host's lower-case reports ("installed..." or "...pathlist").
bool looksLikeRequestId(std::string_view text);

// The IDs in the data sections of a PE or ELF file's bytes (none in a file
// of neither form, and none past a section's end in a broken one).
FoundIds requestIdsIn(std::span<const unsigned char> file);

// The same for a file on disk, read up to a bound; none when it cannot be read.
FoundIds requestIdsInFile(const std::string& utf8Path);

// The names a library may have given to what it registers by name (a window
// class): the identifier-like runs of its data sections (letters, digits,
// '_', '.', '-'), MIN_NAME_LENGTH to MAX_NAME_LENGTH characters, single-byte
// and UTF-16LE, each once, at most MAX_NAMES of them.
constexpr std::size_t MIN_NAME_LENGTH = 2;
constexpr std::size_t MAX_NAME_LENGTH = 255;
constexpr std::size_t MAX_NAMES = 4096;
std::vector<std::string> namesIn(std::span<const unsigned char> file);
std::vector<std::string> namesInFile(const std::filesystem::path& path);

}  // namespace chatterwick::tool
