// The process's state on Linux: the current directory, the handler of every
// signal, the blocked signals,
// pending timers, the C runtime's locale, the environment, the umask, the
// standard descriptors, and the processes this one started; its threads
// (/proc/self/task) and its heap (mallinfo2).

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/check/watch/process_state.h"

// Under a sanitizer the heap is the sanitizer's, which counts what is in use
// itself (its runtime's interface; not every compiler ships the header).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHATTERWICK_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CHATTERWICK_SANITIZED_HEAP 1
#endif
#endif
#ifdef CHATTERWICK_SANITIZED_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char** environ;

namespace chatterwick::tool {
namespace {

std::string handlerText(int signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) {
        return "unknown";
    }
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL) {
        return "the default action";
    }
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN) {
        return "ignored";
    }
    const void* handler = (action.sa_flags & SA_SIGINFO) != 0
                              ? reinterpret_cast<const void*>(action.sa_sigaction)
                              : reinterpret_cast<const void*>(action.sa_handler);
    return "a handler at " + addressText(handler);
}

// A timer's state, without the time left (which changes as it runs).
std::string timerText(int which) {
    itimerval timer{};
    if (getitimer(which, &timer) != 0) {
        return "unknown";
    }
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) {
        return "none";
    }
    if (timer.it_interval.tv_sec == 0 && timer.it_interval.tv_usec == 0) {
        return "pending (it fires once)";
    }
    return "pending, every " + std::to_string(timer.it_interval.tv_sec) + "." +
           std::to_string(timer.it_interval.tv_usec / 100000) + " s";
}

// What a descriptor is open on, and whether writes to it wait.
std::string descriptorText(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return "closed";
    }
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    std::string text = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "open";
    return (flags & O_NONBLOCK) != 0 ? text + " (non-blocking)" : text;
}

// A line of /proc/self/status after its key, read in one piece (a stream
// would cost more than the rest of the state together, around every call).
std::string lineOfStatus(std::string_view key) {
    char text[8192];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? read(fd, text, sizeof text) : -1;
    if (fd >= 0) {
        close(fd);
    }
    const std::string_view status(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t at = status.find("\n" + std::string(key));
    if (at == std::string_view::npos) {
        return "unknown";
    }
    std::string_view line = status.substr(at + 1 + key.size());
    line = line.substr(0, line.find('\n'));
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    return std::string(line);
}

// The processes whose parent this one is, as listed for each of its threads.
void addChildren(ProcessState& state) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        for (long pid = 0; children >> pid;) {
            std::string name;
            std::ifstream(std::string("/proc/") + std::to_string(pid) + "/comm") >> name;
            state[std::string(STARTED_PROCESS) + std::to_string(pid) +
                  (name.empty() ? std::string() : " (" + name + ")")] = "running";
        }
    }
    closedir(tasks);
}

// "SEGV", or "RTMIN+3" for a real-time signal.
std::string signalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name != nullptr      ? std::string(name)
           : signal >= SIGRTMIN ? "RTMIN+" + std::to_string(signal - SIGRTMIN)
                                : std::to_string(signal);
}

}  // namespace

// The null device, or a file's path (a terminal, a pipe or a socket is
// neither).
std::optional<std::string> quietSinkOf(const std::string& value) {
    const std::string path = value.substr(0, value.find(" ("));
    const bool quiet =
        path == "/dev/null" ||
        (path.starts_with('/') && !path.starts_with("/dev/") && !path.starts_with("/proc/"));
    return quiet ? std::optional(path) : std::nullopt;
}

ProcessState processState(Listing listing) {
    ProcessState state;
    char directory[4096];
    state["the current directory"] =
        getcwd(directory, sizeof directory) != nullptr ? directory : "unknown";
    // The C library's own real-time signals cannot be asked about, nor set.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (std::string handler = handlerText(signal); handler != "unknown") {
            state["the handler of SIG" + signalName(signal)] = std::move(handler);
        }
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    std::string names;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&blocked, signal) == 1) {
            names += (names.empty() ? "SIG" : ", SIG") + signalName(signal);
        }
    }
    state["the blocked signals"] = names.empty() ? "none" : names;
    state["the alarm (ITIMER_REAL)"] = timerText(ITIMER_REAL);
    state["the timer ITIMER_VIRTUAL"] = timerText(ITIMER_VIRTUAL);
    state["the timer ITIMER_PROF"] = timerText(ITIMER_PROF);
    const char* locale = std::setlocale(LC_ALL, nullptr);
    state["the C runtime's locale"] = locale != nullptr ? locale : "unknown";
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const std::size_t equals = text.find('=');
        state["the environment variable " + std::string(text.substr(0, equals))] =
            equals == std::string_view::npos ? ""
                                             : shortenedValue(std::string(text.substr(equals + 1)));
    }
    state["the umask"] = lineOfStatus("Umask:");
    state["standard input"] = descriptorText(STDIN_FILENO);
    state["standard output"] = descriptorText(STDOUT_FILENO);
    state["standard error"] = descriptorText(STDERR_FILENO);
    addHostState(state, listing);
    if (listing == Listing::withProcesses) {
        addChildren(state);
    }
    return state;
}

std::optional<int> threadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return std::nullopt;
    }
    int count = 0;
    while (const dirent* task = readdir(tasks)) {
        count += task->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

std::optional<std::size_t> heapInUse() {
#ifdef CHATTERWICK_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

const char* heapMeasured() {
    return "the C runtime's heap";
}

}  // namespace chatterwick::tool
