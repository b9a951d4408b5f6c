#pragma once
// The file that --file keeps: replaced whole for each message, so that a
// program reading it (a text source of streaming software) never sees it
// half written.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace chatterwick::listen {

enum class FileEncoding { utf8, utf16 };

// The text as the file holds it: UTF-8 without a byte order mark, or UTF-16
// little-endian after one (readers that want UTF-16 tell it by that mark).
std::string fileBytes(std::u16string_view text, FileEncoding encoding);

// Writes the bytes to a file of their own beside PATH and renames it over
// PATH in one step. The empty text on success, otherwise what went wrong (the
// folder named, with the system's reason); the file keeps its last content
// then.
std::string replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file of at most maxBytes into `bytes`; the empty text on
// success, otherwise what went wrong.
std::string readFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes);

}  // namespace chatterwick::listen
