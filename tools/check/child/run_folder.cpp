// The run's folder, under the system's temporary folder.

#include "tools/check/child/run_folder.h"

#include <system_error>

#include "hostkit/plugin_library.h"
#include "tools/check/child/process.h"

namespace chatterwick::tool {
namespace {

namespace fs = std::filesystem;

// More than a plug-in's folder holds (its library, texts, images and
// settings); a larger folder is most likely a build folder, of which only
// the library is taken.
constexpr std::uintmax_t FOLDER_LIMIT = std::uintmax_t{64} << 20;

// The bytes of the folder's own files (a link counts for nothing), counted
// until they pass the limit.
std::uintmax_t bytesWithin(const fs::path& folder) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator() && total <= FOLDER_LIMIT;
         entry.increment(error)) {
        std::error_code sizeError;
        if (!entry->is_symlink(sizeError) && entry->is_regular_file(sizeError)) {
            total += entry->file_size(sizeError);
        }
    }
    return error ? FOLDER_LIMIT + 1 : total;
}

bool inside(const fs::path& file, const fs::path& folder) {
    const fs::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// A link copied as a link: to the same place in the copy when it leads
// within the folder, else where it led.
void copyLink(const fs::path& link, const fs::path& from, const fs::path& to,
              std::error_code& error) {
    const fs::path copied = to / link.lexically_relative(from);
    std::error_code unresolved;
    const fs::path resolved = fs::weakly_canonical(link, unresolved);
    const fs::path base = fs::weakly_canonical(from, unresolved);
    const bool within = !unresolved && inside(resolved, base);
    const fs::path target =
        within ? (to / resolved.lexically_relative(base)).lexically_relative(copied.parent_path())
               : fs::read_symlink(link, error);
    if (error) {
        return;
    }
    std::error_code isFolder;
    if (fs::is_directory(link, isFolder)) {
        fs::create_directory_symlink(target, copied, error);
    } else {
        fs::create_symlink(target, copied, error);
    }
}

// Copies the folder's files and folders into `to` (which exists), one by
// one; links are copied as links, never followed.
void copyInto(const fs::path& from, const fs::path& to, std::error_code& error) {
    for (auto entry = fs::recursive_directory_iterator(from, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path target = to / entry->path().lexically_relative(from);
        if (entry->is_symlink(error)) {
            copyLink(entry->path(), from, to, error);
        } else if (entry->is_directory(error)) {
            fs::create_directories(target, error);
        } else if (entry->is_regular_file(error)) {
            fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing, error);
        }
    }
}

}  // namespace

RunFolder::RunFolder(const fs::path& library, const fs::path& source, bool keep) : keep_(keep) {
    std::error_code error;
    const fs::path libraryPath = fs::absolute(library, error).lexically_normal();
    const fs::path folder =
        (source.empty() ? libraryPath.parent_path() : fs::absolute(source, error))
            .lexically_normal();
    root_ = fs::temp_directory_path(error) / ("chatterwick-check-" + freshToken().substr(0, 12));
    const fs::path copy = root_ / "plugin";
    work_ = root_ / "work";
    temporary_ = root_ / "temp";
    if (error || !fs::create_directories(copy, error) || !fs::create_directories(work_, error) ||
        !fs::create_directories(temporary_, error)) {
        error_ =
            "cannot make the run's folder " + hostkit::pathText(root_) + ": " + error.message();
        return;
    }
    if (!fs::is_regular_file(libraryPath, error)) {
        library_ = library;  // no library to copy: the checks say what it is
        return;
    }
    const bool libraryInside = inside(libraryPath, folder);
    if (bytesWithin(folder) <= FOLDER_LIMIT) {
        copyInto(folder, copy, error);
        if (error) {
            error_ = "cannot copy the plug-in's folder " + hostkit::pathText(folder) + ": " +
                     error.message();
            return;
        }
    } else {
        note_ = "the plug-in's folder " + hostkit::pathText(folder) +
                " holds more than 64 MB: only the library was copied (name its own folder with "
                "--folder)";
    }
    library_ = libraryInside && note_.empty() ? copy / libraryPath.lexically_relative(folder)
                                              : copy / libraryPath.filename();
    if (!fs::exists(library_, error)) {
        fs::copy_file(libraryPath, library_, error);
    }
    if (error) {
        error_ =
            "cannot copy the library " + hostkit::pathText(libraryPath) + ": " + error.message();
    }
}

RunFolder::RunFolder(CopyOf copy) {
    const RunFolder& run = copy.run;
    std::error_code error;
    root_ = fs::temp_directory_path(error) / ("chatterwick-check-" + freshToken().substr(0, 12));
    work_ = root_ / "work";
    temporary_ = root_ / "temp";
    library_ = root_ / "plugin" / run.library_.lexically_relative(run.root_ / "plugin");
    if (error || !fs::create_directories(root_ / "plugin", error) ||
        !fs::create_directories(work_, error) || !fs::create_directories(temporary_, error)) {
        error_ =
            "cannot make the run's folder " + hostkit::pathText(root_) + ": " + error.message();
        return;
    }
    copyInto(run.root_ / "plugin", root_ / "plugin", error);
    if (!error) {
        copyInto(run.work_, work_, error);
    }
    if (!error) {
        copyInto(run.temporary_, temporary_, error);
    }
    if (error) {
        error_ =
            "cannot copy the run's folder " + hostkit::pathText(run.root_) + ": " + error.message();
    }
}

RunFolder::~RunFolder() {
    if (!keep_ && !root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

}  // namespace chatterwick::tool
