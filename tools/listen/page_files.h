#pragma once
// The fonts and images that the streamer's --page-css names by a relative
// url(...): read from the CSS file's folder at the start and served by the
// path the CSS names them, so that the page may load exactly these and
// nothing else of the computer or the network.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/listen/page.h"

namespace chatterwick::listen {

// Limits against a CSS that names too much: a font is a few MiB at most.
inline constexpr std::size_t MAX_PAGE_FILE_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t MAX_PAGE_FILES_BYTES = std::size_t{64} << 20;
inline constexpr std::size_t MAX_PAGE_FILES = 64;

// The relative paths that the CSS names in url(...), in order, each once:
// not data: or another scheme, not from the root, not out of the folder.
std::vector<std::string> namedFiles(std::string_view css);

// The content type of a font or an image by its name's ending; empty for
// any other file, which is not served.
std::string fileContentType(std::string_view name);

// Reads each font and image that the CSS names from `folder` into `files`.
// What was passed over goes to `notes`; the empty text on success, otherwise
// why the files cannot be served.
std::string readPageFiles(const std::filesystem::path& folder, std::string_view css,
                          std::map<std::string, PageFile, std::less<>>& files,
                          std::vector<std::string>& notes);

}  // namespace chatterwick::listen
