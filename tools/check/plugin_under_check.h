#pragma once
// The plug-in as one check drives it, in the child process: every export
// call is announced to the parent first (so that a crash or a hang can be
// placed), and the memory contract is judged around it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/memory_watch.h"
#include "hostkit/plugin_library.h"

namespace chatterwick::tool {

struct PluginAnswer {
    bool hasBlock = false;
    std::string bytes;  // the count's worth
};

class PluginUnderCheck {
  public:
    // announce gets "request at step 3" before each call (with the request's
    // first line and ID for a request).
    PluginUnderCheck(std::filesystem::path path, std::function<void(const std::string&)> announce)
        : library_(std::move(path)), announce_(std::move(announce)) {}

    // The empty text, or why the library cannot be checked.
    std::string open();
    // Whether open() found the library and its exports.
    bool opened() const { return opened_; }
    // Why the memory contract is not watched on this platform; empty when it is.
    const std::string& unwatchedBecause() const { return unwatched_; }

    BOOL load(const std::optional<std::string>& directory);
    // The count given is the bytes' length unless another is given (a count
    // of 0 before a block that holds bytes, say).
    PluginAnswer request(std::string_view bytes,
                         std::optional<std::int32_t> givenCount = std::nullopt);
    BOOL unload();
    // Releases the library without unload: the process-detach path.
    void detach();
    // Blocks the plug-in still holds that it never handed over; checked
    // after unload and detach.
    void checkNothingLeft(const char* after);

    // The first fault of the memory contract seen so far, or empty.
    std::string firstFault();
    hostkit::PluginLibrary& library() { return library_; }

  private:
    void step(const char* exportName, const std::string& about = {});
    void collectFaults();
    void judgeAnswer(HGLOBAL answer, std::int32_t count, std::size_t requestSize);

    hostkit::PluginLibrary library_;
    std::function<void(const std::string&)> announce_;
    hostkit::MemoryWatch watch_;
    std::string unwatched_;
    bool opened_ = false;
    int steps_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace chatterwick::tool
