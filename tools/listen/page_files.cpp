/*
 * Finds the relative paths in a stylesheet's url(...) references and loads those with a known font
 * or image ending into a map that also carries their content types. The CSS text drives it all:
 * paths are extracted, filtered so that none leaves the folder, deduplicated, then typed by ending
 * and read one after another under limits on number and size. An unknown ending only adds a note,
 * while a failed read or a passed limit ends the loading with a message.
 */
#include "tools/listen/page_files.h"

#include <algorithm>
#include <cctype>

#include "tools/common/utf8.h"
#include "tools/listen/text_file.h"

namespace chatterwick::listen {
namespace {

struct FileKind {
    std::string_view ending;
    std::string_view contentType;
};

// The order is free: each ending starts with its dot and is matched at the name's end, so
// "a.woff2" cannot match ".woff".
constexpr FileKind FILE_KINDS[] = {
    {".woff2", "font/woff2"}, {".woff", "font/woff"},    {".ttf", "font/ttf"},
    {".otf", "font/otf"},     {".png", "image/png"},     {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},  {".gif", "image/gif"},     {".webp", "image/webp"},
    {".avif", "image/avif"},  {".svg", "image/svg+xml"},
};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A path that stays in the folder: relative, without a scheme, a query, a
// backslash or a step up.
bool staysInTheFolder(std::string_view path) {
    // The colon covers drive letters as well as schemes. Refusing "%" means that an encoded step
    // such as "%2e%2e/" is turned away without being decoded.
    if (path.empty() || path.starts_with('/') || path.find_first_of(":\\?#%") != path.npos) {
        return false;
    }
    // With <=, the empty step after a trailing slash is checked too: for "fonts/" the second round
    // starts at 6, the size, and refuses the path.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> namedFiles(std::string_view css) {
    std::vector<std::string> names;
    // Lowercasing goes byte for byte, so offsets found in this copy hold in css, from which the
    // names are taken with their case kept.
    const std::string lower = lowerCase(css);
    for (std::size_t at = lower.find("url("); at != std::string::npos;
         at = lower.find("url(", at + 1)) {
        std::size_t start = at + 4;
        while (start < css.size() && isSpace(css[start])) {
            ++start;
        }
        const char quote =
            start < css.size() && (css[start] == '"' || css[start] == '\'') ? css[start] : '\0';
        start += quote != '\0' ? 1 : 0;
        std::size_t end = start;
        // A quoted name may hold spaces and ")"; an unquoted one ends at either. Without an end
        // mark, the name runs to the end of the CSS.
        while (end < css.size() &&
               (quote != '\0' ? css[end] != quote : css[end] != ')' && !isSpace(css[end]))) {
            ++end;
        }
        const std::string name(css.substr(start, end - start));
        if (staysInTheFolder(name) && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string fileContentType(std::string_view name) {
    const std::string lower = lowerCase(name);
    for (const FileKind& kind : FILE_KINDS) {
        if (lower.ends_with(kind.ending)) {
            return std::string(kind.contentType);
        }
    }
    return {};
}

std::string readPageFiles(const std::filesystem::path& folder, std::string_view css,
                          std::map<std::string, PageFile, std::less<>>& files,
                          std::vector<std::string>& notes) {
    std::size_t total = 0;
    for (const std::string& name : namedFiles(css)) {
        PageFile file{fileContentType(name), {}};
        if (file.contentType.empty()) {
            notes.push_back("the page's CSS names " + name +
                            ", which is not a font or an image: not served");
            continue;
        }
        // Checked before the read, and against entries already in the map; names passed over above
        // do not count.
        if (files.size() == MAX_PAGE_FILES) {
            return "the page's CSS names more than " + std::to_string(MAX_PAGE_FILES) + " files";
        }
        // Built from UTF-16, because Windows would read a path made of plain chars in the ANSI
        // code page.
        const auto path = folder / std::filesystem::path(tool::decodeUtf8(name).value_or(u""));
        const std::string failure = readFile(path, MAX_PAGE_FILE_BYTES, file.bytes);
        if (!failure.empty()) {
            return failure;
        }
        total += file.bytes.size();
        // On this or another failure, the files stored so far stay in the map.
        if (total > MAX_PAGE_FILES_BYTES) {
            return "the files that the page's CSS names are more than " +
                   std::to_string(MAX_PAGE_FILES_BYTES >> 20) + " MiB";
        }
        files.emplace(name, std::move(file));
    }
    return {};
}

}  // namespace chatterwick::listen
