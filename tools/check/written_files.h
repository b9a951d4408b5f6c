#pragma once
// The files a plug-in created or changed outside the run's own folder while
// it was checked: the folders a user would look in (their profile, the
// public folder, the folder of the library they were given, the system's
// folder) are read before the checks and after, and what is new or changed
// is named. A plug-in may keep its settings in the user's profile (a note);
// one that writes into the system's folder fails.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/check/report/kinds.h"

namespace chatterwick::tool {

struct WatchedFolder {
    std::filesystem::path path;
    bool system = false;  // a write there harms every program of the machine
};

// The folders watched on this system, besides the library's own.
std::vector<WatchedFolder> foldersToWatch(const std::filesystem::path& library);

// Each file under the folders with its size and time of change; bounded,
// and leaving out the folders given (the run's, the temporary folder) and,
// on Linux, hidden entries (the caches and settings of every program).
class FileSnapshot {
  public:
    FileSnapshot(const std::vector<WatchedFolder>& folders,
                 const std::vector<std::filesystem::path>& leftOut);

    struct Written {
        std::filesystem::path path;
        bool system = false;
    };
    // What is in this snapshot and not in the one before, or changed since.
    std::vector<Written> writtenSince(const FileSnapshot& before) const;

  private:
    struct Seen {
        std::uintmax_t size = 0;
        std::int64_t changed = 0;  // in the file system's own ticks
        bool system = false;
    };
    void add(const WatchedFolder& folder, const std::vector<std::filesystem::path>& leftOut);
    std::map<std::filesystem::path, Seen> files_;
};

// The lines the verdict gains: none when nothing was written.
std::vector<std::string> writtenLines(const std::vector<FileSnapshot::Written>& written,
                                      Language language);
// Whether a write fails the plug-in: one into the system's folder.
bool writtenFails(const std::vector<FileSnapshot::Written>& written);

// What the plug-in left in the temporary folder it was given (each check's
// child gets one of the run's own): the files' paths within it, added to
// those named before, each once, up to a bound.
void addLeftIn(const std::filesystem::path& temporary, std::vector<std::string>& left);
// The same for names found already.
void addLeft(const std::vector<std::string>& names, std::vector<std::string>& left);
// The lines the verdict gains for them (a note): none when it left nothing.
std::vector<std::string> leftTemporaryLines(const std::vector<std::string>& left,
                                            Language language);

}  // namespace chatterwick::tool
