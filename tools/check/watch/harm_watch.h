#pragma once
// Harms a plug-in does its host that no answer shows, judged in the child
// around the export calls: the process's state changed and not put back by
// unload, a console window opened (even if closed again), threads still running after unload, and a
// heap that grows with every request. Each harm is told once, with the call that first showed it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostkit/plugin_library.h"
#include "tools/check/report/finding.h"
#include "tools/check/watch/process_state.h"

namespace chatterwick::tool {

// How long the child stays after unload (for its threads to end) and after
// the library's release (for a thread or a runtime that still runs there to
// crash where it is seen): a plug-in's threads are told to stop at unload and
// end within a few scheduler ticks, while one that crashes after the release
// does so at its next wake-up, within the sleeps of tens to a couple of
// hundred milliseconds that such threads wait in. Half a second covers both
// on a loaded machine, at a cost paid only while a thread is there.
constexpr std::chrono::milliseconds GRACE_TIME{500};

// The steps the child announces while it waits after unload and after the
// library's release, and the kind of a crash during one of them.
std::string graceAfterUnloadStep(const std::string& unloadStep, long long graceMs);
std::string graceAfterReleaseStep(long long graceMs);
std::optional<Kind> kindOfCrashIn(std::string_view announcedStep);

class HarmWatch {
  public:
    using Announce = std::function<void(const std::string&)>;

    // Before the library is first opened: what the plug-in is judged against.
    void start();
    bool started() const { return started_; }
    // Makes a change of the validator's own (the memory watch's handlers of
    // access faults), which the plug-in is not judged by.
    void ownChange(const std::function<void()>& change);
    // After every export call, named as a report names it ("request 3"); the
    // processes the plug-in started are looked for after every call but
    // requests.
    void afterCall(const std::string& call, bool isRequest);
    // Before every request: a sample of the heap.
    void beforeRequest(int request);
    // A long stretch of cheap calls: the process's state read after every
    // `every`-th call and the heap sampled before every `sampleEvery`-th
    // request only (each reading costs, and under Wine a reading of the process is a
    // round trip to the system's server), and the heap's growth judged to
    // the few bytes per `unit` (a request, a load cycle of `requestsPerUnit`
    // requests) the stretch can show.
    // An `every` of 1 reads at every call again.
    void readSparsely(int every, int sampleEvery, std::string unit, int requestsPerUnit = 1);
    bool readsSparsely() const { return every_ > 1; }
    // After unload returned: each thing it did not put back, told once (a
    // standard stream reopened onto the null device or a file: a note), and
    // threads that run the library's code and do not end within the grace
    // time. The library is still open.
    std::vector<Finding> afterUnload(const std::string& step, const Announce& announce,
                                     const hostkit::PluginLibrary& library);
    // At the end of the check: the heap's growth over the requests (a
    // fault), or a note when it grew and then held; then, unless a thread was
    // left running, the library's release and, while a thread of the
    // plug-in may still run there, the grace time after it.
    struct Ending {
        std::optional<Finding> fault;
        std::string note;
    };
    Ending heapGrowth() const;
    // Whether to stay the grace time after the release: a thread of the
    // plug-in may still run (the process has more threads than before load,
    // or they cannot be counted).
    bool staysAfterRelease() const;
    bool leftAThreadRunning() const { return threadLeft_; }

  private:
    void judgeCounts(std::vector<Finding>& faults);
    void judgeClasses(std::vector<Finding>& faults, const hostkit::PluginLibrary& library);

    bool started_ = false;
    ProcessState before_;
    std::map<std::string, std::string> changedBy_;  // item: the call that first changed it
    std::set<std::string> told_;
    std::vector<ResourceCount> countsBefore_;
    std::set<std::string> countsTold_;
    std::string consoleOpenedBy_;  // the call that first opened a console window
    std::string firstUnlisted_;    // the first call since the processes were last listed
    std::optional<int> threadsBefore_;
    bool threadLeft_ = false;
    bool classesJudged_ = false;                     // the classes left behind, looked for once
    std::vector<std::pair<int, std::size_t>> heap_;  // request, bytes in use before it
    int every_ = 1;
    int sampleEvery_ = 1;
    int requestsPerUnit_ = 1;
    long calls_ = 0;
    bool fine_ = false;  // the heap judged to the byte per unit
    std::string unit_ = "request";
};

}  // namespace chatterwick::tool
