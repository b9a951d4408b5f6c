#pragma once
// A folder of the run's own, so that a check writes nothing elsewhere and
// every run starts alike: the plug-in's folder copied in (as the host gives a
// plug-in a folder of its own), an empty folder for the children's
// current directory and one for their temporary files. Removed at the end unless kept.

#include <filesystem>
#include <string>

namespace chatterwick::tool {

class RunFolder {
  public:
    // Copies `source` (the library's folder when empty), within a size
    // limit, and the library if it lies outside it.
    RunFolder(const std::filesystem::path& library, const std::filesystem::path& source, bool keep);
    // A copy of another run's folder as it is now (what its checks left
    // there too), for a check that runs beside others; removed at the end.
    struct CopyOf {
        const RunFolder& run;
    };
    explicit RunFolder(CopyOf copy);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Why there is no run folder; empty when there is.
    const std::string& error() const { return error_; }
    // What the copy left out, for the report; empty when nothing.
    const std::string& note() const { return note_; }
    const std::filesystem::path& root() const { return root_; }
    // The copied library, which the checks open.
    const std::filesystem::path& library() const { return library_; }
    // The children's current directory, empty at first.
    const std::filesystem::path& workFolder() const { return work_; }
    // The children's temporary folder, empty at first.
    const std::filesystem::path& temporaryFolder() const { return temporary_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path library_;
    std::filesystem::path work_;
    std::filesystem::path temporary_;
    std::string error_;
    std::string note_;
    bool keep_ = false;
};

}  // namespace chatterwick::tool
