// The reaper and its namespaces. Between clone and execve only calls that
// are safe after a fork are made: the reaper and the child copy a process
// that may have threads.

#include "tools/check/child/isolation_linux.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace chatterwick::tool {
namespace {

constexpr std::size_t REAPER_STACK = 256 * 1024;

// The reaper runs on a stack of its own, which AddressSanitizer does not
// know: its check of the stack before each call that does not return would
// only warn, on the validator's standard error.
#if defined(__SANITIZE_ADDRESS__) || defined(__clang__)
#define OFF_THE_SANITIZER __attribute__((no_sanitize_address))
#else
#define OFF_THE_SANITIZER
#endif

struct ReaperStart {
    ChildStart child;
    int proceed;  // read end: one byte once the namespace's ids are mapped
    int status;   // write end: the child's wait status
};

[[noreturn]] OFF_THE_SANITIZER void runChild(const ChildStart& start) {
    setsid();  // no controlling terminal: /dev/tty names none
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(start.output, STDOUT_FILENO) < 0 ||
        dup2(start.output, STDERR_FILENO) < 0 || dup2(start.channel, start.channelNumber) < 0) {
        _exit(127);
    }
    close_range(static_cast<unsigned>(start.channelNumber) + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (start.workingFolder[0] != '\0' && chdir(start.workingFolder) != 0) {
        _exit(127);
    }
    execve(start.program, start.argv, start.envp);
    _exit(127);
}

// The namespace's first process: starts the child, reaps whatever ends in
// the namespace, and when the child ends tells its status and ends too.
OFF_THE_SANITIZER int runReaper(void* argument) {
    const ReaperStart& start = *static_cast<const ReaperStart*>(argument);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setpgid(0, 0);
    char go = 0;
    if (read(start.proceed, &go, 1) != 1) {
        _exit(127);
    }
    // The system's fork, not the C library's: the reaper is a copy of a
    // process whose other threads may hold the library's locks, which its
    // fork would wait for.
    const auto child =
        static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if (child == 0) {
        runChild(start.child);
    }
    // The reaper holds nothing of the child's but the status pipe.
    for (int fd = 0; fd < start.status; ++fd) {
        close(fd);
    }
    close_range(static_cast<unsigned>(start.status) + 1, ~0u, 0);
    if (child < 0) {
        _exit(127);
    }
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == child) {
            const ssize_t told = write(start.status, &status, sizeof status);
            _exit(told == sizeof status ? 0 : 127);
        }
        if (ended < 0 && errno != EINTR) {
            _exit(127);
        }
    }
}

bool writeFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string mapIds(pid_t reaper, uid_t uid, gid_t gid) {
    const std::string proc = "/proc/" + std::to_string(reaper) + "/";
    if (!writeFile(proc + "uid_map", "0 " + std::to_string(uid) + " 1\n")) {
        return std::string("the user namespace's ids cannot be mapped: ") + std::strerror(errno);
    }
    if (!writeFile(proc + "setgroups", "deny") ||
        !writeFile(proc + "gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        return std::string("the user namespace's groups cannot be mapped: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace

IsolatedChild startIsolated(const ChildStart& start) {
    static const bool undumpable = prctl(PR_SET_DUMPABLE, 0) == 0;
    (void)undumpable;
    IsolatedChild isolated;
    int proceed[2];
    int status[2];
    if (pipe2(proceed, O_CLOEXEC) != 0) {
        isolated.refusedBecause = std::string("no pipe: ") + std::strerror(errno);
        return isolated;
    }
    if (pipe2(status, O_CLOEXEC) != 0) {
        isolated.refusedBecause = std::string("no pipe: ") + std::strerror(errno);
        close(proceed[0]);
        close(proceed[1]);
        return isolated;
    }
    // The status pipe's write end is kept open across the child's exec by
    // no one: close-on-exec, and the child execs.
    ReaperStart reaperStart{start, proceed[0], status[1]};
    void* const stack = mmap(nullptr, REAPER_STACK, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    pid_t reaper = -1;
    int cloneError = 0;
    if (stack != MAP_FAILED) {
        reaper = clone(&runReaper, static_cast<char*>(stack) + REAPER_STACK,
                       CLONE_NEWUSER | CLONE_NEWPID | SIGCHLD, &reaperStart);
        cloneError = errno;
        munmap(stack, REAPER_STACK);
    }
    close(proceed[0]);
    close(status[1]);
    if (reaper < 0) {
        isolated.refusedBecause = std::string("the system refuses new user and PID namespaces (") +
                                  std::strerror(stack == MAP_FAILED ? ENOMEM : cloneError) + ")";
        close(proceed[1]);
        close(status[0]);
        return isolated;
    }
    isolated.refusedBecause = mapIds(reaper, geteuid(), getegid());
    const char go = 1;
    if (!isolated.refusedBecause.empty() || write(proceed[1], &go, 1) != 1) {
        kill(reaper, SIGKILL);
        waitpid(reaper, nullptr, 0);
        close(proceed[1]);
        close(status[0]);
        if (isolated.refusedBecause.empty()) {
            isolated.refusedBecause = "the namespace's first process did not start";
        }
        return isolated;
    }
    close(proceed[1]);
    isolated.reaper = reaper;
    isolated.status = status[0];
    return isolated;
}

std::optional<int> statusOfIsolated(int statusPipe) {
    int status = 0;
    ssize_t got = 0;
    while ((got = read(statusPipe, &status, sizeof status)) < 0 && errno == EINTR) {
    }
    close(statusPipe);
    return got == sizeof status ? std::optional(status) : std::nullopt;
}

}  // namespace chatterwick::tool
