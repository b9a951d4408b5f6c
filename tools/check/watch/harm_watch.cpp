// The harms that no answer shows, judged from the process's state, its
// threads and its heap.

#include "tools/check/watch/harm_watch.h"

#include "tools/check/watch/library_threads.h"

#include <algorithm>
#include <thread>

namespace chatterwick::tool {
namespace {

// The heap's growth is judged over the requests after the first fifth (a
// plug-in may fill a cache at first), in four stretches: growth in every one
// of them, and of more than a little in all, is a leak.
constexpr std::size_t HEAP_SAMPLES_JUDGED = 100;
constexpr std::size_t HEAP_STRETCHES = 4;
constexpr std::size_t STEADY_GROWTH = 256 * 1024;  // in all, over the stretches
// A check of varied requests, which records what it finds as it goes, grows
// the validator's own heap by a little now and then: it judges only growth of
// a kilobyte a request and more (the long stretches judge to the byte).
constexpr std::size_t STEADY_RATE = 1024;          // bytes per request
constexpr std::size_t NOTED_GROWTH = 1024 * 1024;  // a cache worth a note
// Over a long stretch, with the validator's record of the blocks kept
// outside the heap, growth in every stretch of this much per request (or
// load cycle) is a leak: a copy of each answer never freed, an entry of a
// list never trimmed.
constexpr std::size_t FINE_RATE = 16;
constexpr std::size_t NOTED_FINE_GROWTH = 64 * 1024;
// Samples kept at most: reserved at the start, so that their own vector never
// grows the heap it measures.
constexpr std::size_t MOST_HEAP_SAMPLES = 8192;

constexpr std::string_view WHILE_A_THREAD_RAN =
    " returned, while a thread of the plug-in still ran";
constexpr std::string_view CLASS_LEFT = "the window class ";
constexpr std::string_view AFTER_THE_RELEASE = " ms after the library was released";

std::string quoted(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : std::string("none");
}

std::optional<std::string> valueIn(const ProcessState& state, const std::string& name) {
    const auto found = state.find(name);
    return found == state.end() ? std::nullopt : std::optional(found->second);
}

std::string bytesText(std::size_t bytes) {
    return bytes >= 10 * 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
           : bytes >= 10 * 1024      ? std::to_string(bytes / 1024) + " KiB"
                                     : std::to_string(bytes) + " bytes";
}

std::string threadsText(int count) {
    return std::to_string(count) + (count == 1 ? " thread" : " threads");
}

// Waits up to the grace time for the process to have no thread that runs
// the library's code (counted by what runs where that cannot be read: the
// threads more than before load); the count it ends with.
int pluginThreadsAfterGrace(const std::function<int()>& pluginThreads) {
    const auto deadline = std::chrono::steady_clock::now() + GRACE_TIME;
    int now = pluginThreads();
    while (now > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = pluginThreads();
    }
    return now;
}

}  // namespace

std::string graceAfterUnloadStep(const std::string& unloadStep, long long graceMs) {
    return "the " + std::to_string(graceMs) + " ms after " + unloadStep +
           std::string(WHILE_A_THREAD_RAN);
}

std::string graceAfterReleaseStep(long long graceMs) {
    return "the " + std::to_string(graceMs) + std::string(AFTER_THE_RELEASE);
}

std::optional<Kind> kindOfCrashIn(std::string_view announcedStep) {
    if (announcedStep.find(WHILE_A_THREAD_RAN) != std::string_view::npos) {
        return Kind::crashAfterUnload;
    }
    if (announcedStep.find(AFTER_THE_RELEASE) != std::string_view::npos) {
        return Kind::crashAfterRelease;
    }
    return std::nullopt;
}

// ThreadSanitizer starts a thread of its own with the process's second
// thread: started here, before the count, it is not taken for the plug-in's.
#if defined(__SANITIZE_THREAD__)
#define CHATTERWICK_SANITIZER_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CHATTERWICK_SANITIZER_THREAD 1
#endif
#endif

void HarmWatch::start() {
#ifdef CHATTERWICK_SANITIZER_THREAD
    std::thread([] {}).join();
#endif
    started_ = true;
    heap_.reserve(MOST_HEAP_SAMPLES);
    before_ = processState();
    countsBefore_ = resourceCounts();
    threadsBefore_ = threadCount();
}

void HarmWatch::ownChange(const std::function<void()>& change) {
    const ProcessState was = started_ ? processState() : ProcessState();
    change();
    if (!started_) {
        return;
    }
    const ProcessState now = processState();
    countsBefore_ = resourceCounts();
    for (const auto& [name, value] : was) {
        if (!now.contains(name)) {
            before_.erase(name);
        }
    }
    for (const auto& [name, value] : now) {
        if (valueIn(was, name) != value) {
            before_[name] = value;
        }
    }
}

void HarmWatch::readSparsely(int every, int sampleEvery, std::string unit, int requestsPerUnit) {
    requestsPerUnit_ = std::max(requestsPerUnit, 1);
    every_ = std::max(every, 1);
    sampleEvery_ = std::max(sampleEvery, 1);
    calls_ = 0;
    if (every_ > 1) {
        fine_ = true;
        unit_ = std::move(unit);
    }
}

void HarmWatch::afterCall(const std::string& call, bool isRequest) {
    if (!started_ || ++calls_ % every_ != 0) {
        return;
    }
    const ProcessState now =
        processState(isRequest ? Listing::withoutProcesses : Listing::withProcesses);
    // A process is named with the calls since they were last listed.
    const std::string startedBy =
        firstUnlisted_.empty() ? call : "a call from " + firstUnlisted_ + " to " + call;
    const auto see = [&](const std::string& name, const std::string* was, const std::string* is) {
        const bool process = listedWithProcesses(name);
        if (process && isRequest) {
            return;
        }
        const bool same = was != nullptr && is != nullptr ? *was == *is : was == is;
        if (!same && name == CONSOLE_WINDOW && is != nullptr && *is != NO_CONSOLE &&
            consoleOpenedBy_.empty()) {
            consoleOpenedBy_ = call;
        }
        if (same) {
            if (!changedBy_.empty()) {
                changedBy_.erase(name);
            }
        } else if (!changedBy_.contains(name)) {
            changedBy_.emplace(name, process ? startedBy : call);
        }
    };
    // Both states are sorted by name: one walk through the two.
    auto was = before_.begin();
    auto is = now.begin();
    while (was != before_.end() || is != now.end()) {
        if (is == now.end() || (was != before_.end() && was->first < is->first)) {
            see(was->first, &was->second, nullptr);
            ++was;
        } else if (was == before_.end() || is->first < was->first) {
            see(is->first, nullptr, &is->second);
            ++is;
        } else {
            see(was->first, &was->second, &is->second);
            ++was;
            ++is;
        }
    }
    if (!isRequest) {
        firstUnlisted_.clear();
    } else if (firstUnlisted_.empty()) {
        firstUnlisted_ = call;
    }
}

void HarmWatch::beforeRequest(int request) {
    if (request % sampleEvery_ != 0 || heap_.size() >= MOST_HEAP_SAMPLES) {
        return;
    }
    if (const auto bytes = heapInUse(); started_ && bytes) {
        heap_.emplace_back(request, *bytes);
    }
}

std::vector<Finding> HarmWatch::afterUnload(const std::string& step, const Announce& announce,
                                            const hostkit::PluginLibrary& library) {
    std::vector<Finding> faults;
    if (!started_) {
        return faults;
    }
    const ProcessState now = processState();
    if (!consoleOpenedBy_.empty() && told_.insert(CONSOLE_WINDOW).second) {
        faults.push_back({Kind::processState,
                          consoleOpenedBy_ +
                              " opened a console window (a host is a windowed program without "
                              "one: the window stands beside the host, and closing it ends the "
                              "host)"});
    }
    for (const auto& [name, call] : changedBy_) {
        const auto value = valueIn(now, name);
        if (value == valueIn(before_, name) || !told_.insert(name).second) {
            continue;  // put back by unload (a window destroyed), or told
        }
        const auto sink = isStandardStream(name) && value ? quietSinkOf(*value) : std::nullopt;
        const bool left = !before_.contains(name) && now.contains(name);
        if (sink) {
            faults.push_back({Kind::standardStreamReopened,
                              call + " reopened " + name + " onto " + *sink +
                                  " (a windowed host has no console, and loses nothing)"});
        } else if (left && name.starts_with(STARTED_PROCESS)) {
            faults.push_back({Kind::processLeftRunning,
                              call + " started " + name +
                                  " and left it running after unload (the host is left with a "
                                  "process it never started)"});
        } else if (left && name.starts_with(LEFT_WINDOW)) {
            faults.push_back({Kind::windowLeft, "leaves " + name + " (" + now.at(name) +
                                                    ") after unload: the host's messages reach "
                                                    "its procedure after the library's release"});
        } else {
            faults.push_back({Kind::processState,
                              call + " changed " + name + " from " +
                                  quoted(valueIn(before_, name)) + " to " +
                                  quoted(valueIn(now, name)) +
                                  ", and unload did not put it back (the host's own state)"});
        }
    }
    judgeCounts(faults);
    judgeClasses(faults, library);
    const auto threads = threadCount();
    if (!threadsBefore_ || !threads || *threads <= *threadsBefore_ || threadLeft_) {
        return faults;
    }
    const int before = *threadsBefore_;
    const auto pluginThreads = [&library, before] {
        if (const auto running = threadsRunningCodeOf(library.nativeHandle(), library.path())) {
            return *running;
        }
        const auto threadsNow = threadCount();
        return threadsNow ? std::max(*threadsNow - before, 0) : 0;
    };
    if (pluginThreads() == 0) {
        return faults;  // the system's threads, started on its behalf
    }
    announce(graceAfterUnloadStep(step, GRACE_TIME.count()));
    if (const int left = pluginThreadsAfterGrace(pluginThreads); left > 0) {
        threadLeft_ = true;
        faults.push_back({Kind::threadLeftRunning,
                          "leaves " + threadsText(left) + " running its code after unload (" +
                              threadsText(before) + " before load, " +
                              threadsText(threadCount().value_or(before + left)) +
                              " after unload and " + std::to_string(GRACE_TIME.count()) +
                              " ms more): the host releases the library under it"});
    }
    return faults;
}

// Each count grown since load by more than the system's own few (the
// handles of its thread pool, made on the plug-in's behalf and kept), told
// once: what the plug-in opened and did not close by the end of unload.
constexpr long SYSTEMS_OWN = 16;
// A plug-in's files and handles are its own to close at unload; the host
// opens its own after it.
void HarmWatch::judgeCounts(std::vector<Finding>& faults) {
    for (const ResourceCount& now : resourceCounts()) {
        for (const ResourceCount& before : countsBefore_) {
            if (std::string_view(before.what) != now.what ||
                now.count <= before.count + SYSTEMS_OWN || !countsTold_.insert(now.what).second) {
                continue;
            }
            faults.push_back(
                {Kind::leftOpen, "leaves " + std::to_string(now.count - before.count) + " " +
                                     now.what + " more after unload than before load (" +
                                     std::to_string(before.count) + " before, " +
                                     std::to_string(now.count) +
                                     " after): opened and never closed, the host runs out of them "
                                     "in time"});
        }
    }
}

// A class of the library's module left registered, told once, unless the
// window of it left behind was told already.
// Once a check, at its first unload: each name is a call of its own (under
// Wine a round trip to the server), and a class left behind is left at the
// first unload as at any other.
void HarmWatch::judgeClasses(std::vector<Finding>& faults, const hostkit::PluginLibrary& library) {
    if (classesJudged_) {
        return;
    }
    classesJudged_ = true;
    for (const std::string& name : classesLeftBy(library.nativeHandle(), library.path())) {
        const std::string quotedName = "\"" + name + "\"";
        const bool windowTold = std::ranges::any_of(told_, [&quotedName](const std::string& item) {
            return item.starts_with(std::string(LEFT_WINDOW) + quotedName);
        });
        if (windowTold || !told_.insert(std::string(CLASS_LEFT) + name).second) {
            continue;
        }
        faults.push_back({Kind::classLeft,
                          "leaves the window class " + quotedName +
                              " registered after unload: the plug-in registered it with its own "
                              "module and did not unregister it, so its window procedure lies in "
                              "the library the host releases (a window of that class crashes the "
                              "host, and a second load of the plug-in cannot register it again)"});
    }
}

HarmWatch::Ending HarmWatch::heapGrowth() const {
    if (heap_.size() < HEAP_SAMPLES_JUDGED) {
        return {};
    }
    const std::size_t first = heap_.size() / 5;
    const std::size_t stretch = (heap_.size() - 1 - first) / HEAP_STRETCHES;
    bool everyStretch = true;
    for (std::size_t i = 0; i < HEAP_STRETCHES; ++i) {
        everyStretch = everyStretch &&
                       heap_[first + (i + 1) * stretch].second > heap_[first + i * stretch].second;
    }
    const auto& [fromSample, from] = heap_[first];
    const auto& [toSample, to] = heap_[first + HEAP_STRETCHES * stretch];
    const int fromRequest = fromSample / requestsPerUnit_;
    const int toRequest = toSample / requestsPerUnit_;
    const std::size_t grown = to > from ? to - from : 0;
    const auto requests = static_cast<std::size_t>(std::max(toRequest - fromRequest, 1));
    const bool steady = fine_ ? grown / requests >= FINE_RATE
                              : grown >= STEADY_GROWTH && grown / requests >= STEADY_RATE;
    if (everyStretch && steady) {
        return {Finding{Kind::heapGrowth,
                        std::string(heapMeasured()) + " grew by " + bytesText(grown) + " from " +
                            unit_ + " " + std::to_string(fromRequest) + " to " + unit_ + " " +
                            std::to_string(toRequest) + ", " + bytesText(grown / requests) +
                            " per " + unit_ +
                            " and in every stretch of them: memory allocated and never "
                            "freed (leaked)"},
                {}};
    }
    const std::size_t start = heap_.front().second;
    if (to > start && to - start >= (fine_ ? NOTED_FINE_GROWTH : NOTED_GROWTH)) {
        return {std::nullopt, std::string(heapMeasured()) + " grew by " + bytesText(to - start) +
                                  " over " + std::to_string(toRequest) + " " + unit_ +
                                  "s and then held (a cache, bounded: not judged a leak)"};
    }
    return {};
}

bool HarmWatch::staysAfterRelease() const {
    if (!started_ || threadLeft_) {
        return false;
    }
    const auto threads = threadCount();
    return !threadsBefore_ || !threads || *threads > *threadsBefore_;
}

}  // namespace chatterwick::tool
