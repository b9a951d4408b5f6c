// The folders read before and after the checks, and what changed in them.

#include "tools/check/written_files.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "hostkit/plugin_library.h"
#include "tools/check/report/phrases.h"

namespace chatterwick::tool {
namespace {

namespace fs = std::filesystem;

// More files than a profile and a system folder hold on a host's machine;
// past it the rest is not read.
constexpr std::size_t MAX_FILES = 100000;

// A folder named by an environment variable, or nothing.
fs::path folderIn(const char* variable) {
#ifdef _WIN32
    const std::wstring name(variable, variable + std::char_traits<char>::length(variable));
    const wchar_t* const value = _wgetenv(name.c_str());
#else
    const char* const value = std::getenv(variable);
#endif
    return value != nullptr && *value != 0 ? fs::path(value) : fs::path();
}

}  // namespace

std::vector<WatchedFolder> foldersToWatch(const fs::path& library) {
    std::error_code error;
    std::vector<WatchedFolder> folders = {
        {fs::absolute(library, error).lexically_normal().parent_path(), false}};
#ifdef _WIN32
    for (const char* variable : {"USERPROFILE", "PUBLIC"}) {
        folders.push_back({folderIn(variable), false});
    }
    folders.push_back({folderIn("SystemRoot"), true});
#else
    folders.push_back({folderIn("HOME"), false});
#endif
    std::erase_if(folders, [](const WatchedFolder& folder) { return folder.path.empty(); });
    return folders;
}

FileSnapshot::FileSnapshot(const std::vector<WatchedFolder>& folders,
                           const std::vector<fs::path>& leftOut) {
    for (const WatchedFolder& folder : folders) {
        add(folder, leftOut);
    }
}

namespace {

bool isLeftOut(const fs::path& path, const std::vector<fs::path>& leftOut) {
    return std::ranges::any_of(leftOut, [&path](const fs::path& out) { return path == out; });
}

}  // namespace

#ifdef _WIN32
// The listing itself holds each file's size and time of change. Asking for
// them file by file, as std::filesystem does, opens every file: a round trip
// to the Wine server each, ten seconds for a profile of many files.
// Junctions and links are not followed: the profile's own point into itself,
// and what they name is elsewhere or seen already.
void FileSnapshot::add(const WatchedFolder& folder, const std::vector<fs::path>& leftOut) {
    std::vector<std::wstring> pending{folder.path.wstring()};
    while (!pending.empty() && files_.size() < MAX_FILES) {
        const std::wstring directory = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW found;
        const HANDLE listing =
            FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found,
                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (listing == INVALID_HANDLE_VALUE) {
            continue;
        }
        do {
            const std::wstring_view name = found.cFileName;
            if (name == L"." || name == L".." ||
                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                continue;
            }
            fs::path path = directory + L"\\" + std::wstring(name);
            if (isLeftOut(path, leftOut)) {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                pending.push_back(path.wstring());
                continue;
            }
            const std::uintmax_t size =
                (std::uintmax_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
            const std::int64_t changed = static_cast<std::int64_t>(
                (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                found.ftLastWriteTime.dwLowDateTime);
            files_.try_emplace(std::move(path), Seen{size, changed, folder.system});
        } while (files_.size() < MAX_FILES && FindNextFileW(listing, &found));
        FindClose(listing);
    }
}
#else
// Hidden entries are left out: the caches and settings of every program.
void FileSnapshot::add(const WatchedFolder& folder, const std::vector<fs::path>& leftOut) {
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(
             folder.path, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator() && files_.size() < MAX_FILES;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        const bool hidden = path.filename().string().starts_with('.');
        std::error_code kindError;
        if (hidden || isLeftOut(path, leftOut) || entry->is_symlink(kindError)) {
            if (entry->is_directory(kindError)) {
                entry.disable_recursion_pending();
            }
            continue;
        }
        if (!entry->is_regular_file(kindError) || files_.contains(path)) {
            continue;
        }
        std::error_code sizeError;
        std::error_code timeError;
        files_[path] = {entry->file_size(sizeError),
                        entry->last_write_time(timeError).time_since_epoch().count(),
                        folder.system};
    }
}
#endif

std::vector<FileSnapshot::Written> FileSnapshot::writtenSince(const FileSnapshot& before) const {
    std::vector<Written> written;
    for (const auto& [path, seen] : files_) {
        const auto was = before.files_.find(path);
        if (was == before.files_.end() || was->second.size != seen.size ||
            was->second.changed != seen.changed) {
            written.push_back({path, seen.system});
        }
    }
    return written;
}

std::vector<std::string> writtenLines(const std::vector<FileSnapshot::Written>& written,
                                      Language language) {
    std::vector<std::string> lines;
    if (written.empty()) {
        return lines;
    }
    lines.push_back(
        phrase(writtenFails(written) ? Phrase::wroteSystemFiles : Phrase::wroteFiles, language));
    for (const FileSnapshot::Written& file : written) {
        lines.push_back("    " + hostkit::pathText(file.path));
    }
    return lines;
}

bool writtenFails(const std::vector<FileSnapshot::Written>& written) {
    return std::ranges::any_of(written,
                               [](const FileSnapshot::Written& file) { return file.system; });
}

namespace {

// Named: more are one more file of the same kind.
constexpr std::size_t NAMED_LEFT = 20;

void addOnceInOrder(std::string name, std::vector<std::string>& left) {
    if (left.size() < NAMED_LEFT && std::ranges::find(left, name) == left.end()) {
        left.insert(std::ranges::upper_bound(left, name), std::move(name));
    }
}

}  // namespace

void addLeftIn(const fs::path& temporary, std::vector<std::string>& left) {
    constexpr std::size_t READ = 10000;
    std::error_code error;
    std::size_t read = 0;
    for (auto entry = fs::recursive_directory_iterator(
             temporary, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator() && left.size() < NAMED_LEFT &&
         read++ < READ;
         entry.increment(error)) {
        std::error_code kindError;
        if (!entry->is_directory(kindError)) {
            addOnceInOrder(hostkit::pathText(entry->path().lexically_relative(temporary)), left);
        }
    }
}

void addLeft(const std::vector<std::string>& names, std::vector<std::string>& left) {
    for (const std::string& name : names) {
        addOnceInOrder(name, left);
    }
}

std::vector<std::string> leftTemporaryLines(const std::vector<std::string>& left,
                                            Language language) {
    std::vector<std::string> lines;
    if (!left.empty()) {
        lines.push_back(phrase(Phrase::leftTemporary, language));
    }
    for (const std::string& name : left) {
        lines.push_back("    " + name);
    }
    return lines;
}

}  // namespace chatterwick::tool
