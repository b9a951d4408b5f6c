// Of the calling thread and the process on Linux, what a host's next call
// finds as the plug-in left it: the thread's priority and its own locale,
// the resource limits, the POSIX timers; and the open descriptors, counted.

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "tools/check/watch/process_state.h"

namespace chatterwick::tool {
namespace {

struct Limit {
    int resource;
    const char* name;
};

constexpr std::array<Limit, 16> LIMITS = {{
    {RLIMIT_AS, "RLIMIT_AS"},
    {RLIMIT_CORE, "RLIMIT_CORE"},
    {RLIMIT_CPU, "RLIMIT_CPU"},
    {RLIMIT_DATA, "RLIMIT_DATA"},
    {RLIMIT_FSIZE, "RLIMIT_FSIZE"},
    {RLIMIT_LOCKS, "RLIMIT_LOCKS"},
    {RLIMIT_MEMLOCK, "RLIMIT_MEMLOCK"},
    {RLIMIT_MSGQUEUE, "RLIMIT_MSGQUEUE"},
    {RLIMIT_NICE, "RLIMIT_NICE"},
    {RLIMIT_NOFILE, "RLIMIT_NOFILE (open files)"},
    {RLIMIT_NPROC, "RLIMIT_NPROC"},
    {RLIMIT_RSS, "RLIMIT_RSS"},
    {RLIMIT_RTPRIO, "RLIMIT_RTPRIO"},
    {RLIMIT_RTTIME, "RLIMIT_RTTIME"},
    {RLIMIT_SIGPENDING, "RLIMIT_SIGPENDING"},
    {RLIMIT_STACK, "RLIMIT_STACK"},
}};

std::string limitText(rlim_t value) {
    return value == RLIM_INFINITY ? "unlimited" : std::to_string(value);
}

// The POSIX timers, counted (the kernel lists each with its ID).
std::string posixTimers() {
    char text[8192];
    const int fd = open("/proc/self/timers", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "unknown";
    }
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    std::string_view listed(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    int timers = 0;
    for (std::size_t at = listed.find("ID:"); at != std::string_view::npos;
         at = listed.find("ID:", at + 3)) {
        timers += at == 0 || listed[at - 1] == '\n' ? 1 : 0;
    }
    return timers == 0 ? "none" : std::to_string(timers) + (timers == 1 ? " timer" : " timers");
}

}  // namespace

void addHostState(ProcessState& state, Listing) {
    state["the calling thread's priority (nice)"] =
        std::to_string(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
    state["the calling thread's own locale"] =
        uselocale(static_cast<locale_t>(nullptr)) == LC_GLOBAL_LOCALE ? "none (the process's)"
                                                                      : "a locale of its own";
    for (const Limit& limit : LIMITS) {
        rlimit value{};
        if (getrlimit(limit.resource, &value) == 0) {
            state[std::string("the resource limit ") + limit.name] =
                limitText(value.rlim_cur) + " (hard " + limitText(value.rlim_max) + ")";
        }
    }
    state["the POSIX timers"] = posixTimers();
}

std::vector<ResourceCount> resourceCounts() {
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return {};
    }
    long count = -1;  // the listing's own descriptor
    while (const dirent* entry = readdir(descriptors)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(descriptors);
    return {{"open descriptors", count}};
}

// Classes are the windowing system's of Windows; nothing is registered here.
std::vector<std::string> classesLeftBy(void*, const std::filesystem::path&) {
    return {};
}

}  // namespace chatterwick::tool
