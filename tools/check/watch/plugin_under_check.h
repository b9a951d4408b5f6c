#pragma once
// The plug-in as one check drives it, in the child process: every export
// call is announced to the parent first (so that a crash or a hang can be
// placed), and the memory contract is judged around it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/plugin_calls.h"
#include "hostkit/plugin_library.h"
#include "tools/check/report/finding.h"
#include "tools/check/watch/harm_watch.h"
#include "tools/check/watch/memory_watch.h"

namespace chatterwick::tool {

struct PluginAnswer {
    bool hasBlock = false;
    std::string bytes;  // the count's worth
    // The block was read: not when the memory contract forbade it (a block
    // too short, no block of the plug-in's), a fault told already.
    bool read = false;
};

class PluginUnderCheck : private hostkit::HostSide {
  public:
    // announce gets "request at step 3 (request 2; ...)" before each call: a
    // request with its number, its first line and its ID, and the request in
    // full as a session writes it (empty for other calls). announceFault gets
    // the same with what an access fault at a watched block means, in the
    // fault's handler: it may not allocate.
    using Announce = std::function<void(const std::string& step, const std::string& sent)>;
    PluginUnderCheck(std::filesystem::path path, Announce announce,
                     void (*announceFault)(std::string_view step))
        : library_(std::move(path)),
          announce_(std::move(announce)),
          announceFault_(announceFault) {}
    ~PluginUnderCheck() override;

    // The empty text, or why the library cannot be checked.
    std::string open();
    // Whether open() found the library and its exports.
    bool opened() const { return opened_; }
    // Why the memory contract is not watched on this platform; empty when it is.
    const std::string& unwatchedBecause() const { return unwatched_; }
    // What of the memory contract goes unseen though it is watched; empty when nothing.
    const std::string& partlyWatchedBecause() const { return watch_.partlyBecause(); }

    BOOL load(const std::optional<std::string>& directory);
    // The count given is the bytes' length unless another is given (a count
    // of 0 before a block that holds bytes, say).
    PluginAnswer request(std::string_view bytes,
                         std::optional<std::int32_t> givenCount = std::nullopt);
    // The next request as a session file gives it ("FILE:LINE"), which the
    // report of anything it shows names first.
    void placeNextRequest(std::string place) { nextPlace_ = std::move(place); }
    BOOL unload();
    // unload as a host makes it at its end: the library released as soon as
    // unload returns, then the host's life on this thread for the grace time
    // (liveOnAsAHost), where what the plug-in left runs released code. What
    // the plug-in left is judged by the other checks; here by how the life
    // goes.
    BOOL unloadAsAHost();
    // Releases the library without unload: the process-detach path.
    void detach();
    // Process detach as a host's process ends without unload: once the
    // check's verdict is told, the process ends with the library open
    // (endChildAsAProcessEnds), announced as this step.
    void detachAtProcessEnd() { endsProcess_ = true; }
    bool endsWithTheProcess() const { return endsProcess_; }
    std::string processEndStep();
    // Blocks the plug-in still holds that it never handed over, after unload
    // or detach: a note (a block kept until process detach is no leak; one
    // that grows is, and the checks that repeat judge that).
    void checkNothingLeft(const char* after);
    // The bytes the plug-in holds now in blocks it never handed over.
    std::size_t bytesHeld() const { return watch_.liveBytesOfPlugin(); }
    std::size_t blocksHeld() const { return watch_.liveBlocksOfPlugin(); }
    // What a passing check adds to its result (blocks kept after unload), or empty.
    std::string firstNote() const { return notes_.empty() ? std::string() : notes_.front(); }
    bool watching() const { return watch_.watching(); }
    // A long stretch of cheap calls (HarmWatch::readSparsely): the state read
    // after every `every`-th call, and unload's judgement of what is left
    // kept for the last unload, made with an `every` of 1.
    void readSparsely(int every, int sampleEvery, std::string unit, int requestsPerUnit = 1) {
        harms_.readSparsely(every, sampleEvery, std::move(unit), requestsPerUnit);
    }

    // At the end of the check: the heap's growth judged, then the library
    // released as the host releases it (one that was never loaded is left to
    // the process's end: a host opens a library only to load it) and, while
    // anything of the plug-in may still run, the grace time waited, so that
    // a crash there is seen.
    void finish();

    // The first fault of the memory contract or of a harm seen so far, if
    // any.
    std::optional<Finding> firstFault();
    // Every one of them, in the order seen.
    const std::vector<Finding>& allFaults();
    // A fault in an answer's form, recorded so that the check goes on.
    void formFault(Kind kind, std::string what);
    const std::vector<Finding>& formFaults() const { return formFaults_; }
    // What harms no host but the strict level fails (a return value the
    // host ignores, a missing version answer).
    void strictNote(Kind kind, std::string what);
    const std::vector<Finding>& strictNotes() const { return strictNotes_; }
    // The request being made, or the call, as a report names the first that showed a fault.
    std::string currentRequest() const;
    // That request in full, as a session writes it; empty for another call.
    std::string currentSent() const { return call_ == "request" ? requestSent_ : std::string(); }

    // The plug-in's folder as load gets it: its path in the system's OEM
    // code page, with a separator at the end.
    std::string folderForLoad() const;
    // The names of the files in the plug-in's folder and below, sorted.
    std::vector<std::string> filesInFolder() const;
    hostkit::PluginLibrary& library() { return library_; }

  private:
    HGLOBAL blockOf(std::string_view bytes) override;
    void beforeCall(const char* exportName) override;
    void afterCall() override;
    bool mayRead(HGLOBAL answer, std::int32_t count) override;
    void freeAnswer(HGLOBAL answer) override;

    static void tellAccessFault(std::string_view meaning);
    void collectFaults();
    void fault(Kind kind, const std::string& what);
    std::string callName() const;
    void announceStep(const std::string& step);

    hostkit::PluginLibrary library_;
    Announce announce_;
    void (*announceFault_)(std::string_view step);
    MemoryWatch watch_;
    HarmWatch harms_;
    bool loadedSinceOpen_ = false;
    bool released_ = false;  // by unloadAsAHost
    bool endsProcess_ = false;
    std::string unwatched_;
    bool opened_ = false;
    int steps_ = 0;
    int requests_ = 0;
    std::chrono::steady_clock::time_point callStart_;
    bool slowTold_ = false;
    std::string call_;       // the export being called: "request", "load", ...
    std::string blockRole_;  // what the next host block is
    HGLOBAL hostBlock_ = nullptr;
    std::size_t requestSize_ = 0;
    std::string requestSummary_;  // its first line and ID, for reports
    std::string requestSent_;     // in full, as a session writes it
    std::string nextPlace_;       // of the next request in a session file
    std::string place_;           // of the request being made
    std::vector<Finding> faults_;
    std::vector<std::string> notes_;
    std::vector<Finding> formFaults_;
    std::vector<Finding> strictNotes_;
};

}  // namespace chatterwick::tool
