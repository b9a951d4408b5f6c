// Child processes on Linux: posix_spawn of /proc/self/exe in a process group
// of its own, with two pipes (its output, its channel) read with poll under
// one deadline; the whole group gets SIGKILL once the child has ended or the
// deadline has passed, so that nothing it started outlives it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tools/check/child_process.h"
#include "tools/check/child_streams.h"
#include "tools/common/process_ending.h"

extern char** environ;

namespace chatterwick::tool {
namespace {

// The channel's number in the child: the first after standard error.
constexpr int CHANNEL_FD = 3;

int channelFd = -1;

std::string endingOf(int status) {
    if (WIFSIGNALED(status)) {
        return signalEnding(WTERMSIG(status));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
}

struct Pipe {
    int read = -1;
    int write = -1;

    ~Pipe() {
        closeEnd(read);
        closeEnd(write);
    }
    static void closeEnd(int& end) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    // Both ends close on exec; the write end is moved above the numbers the
    // child's file actions write to, so that no action has it as its target.
    bool open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        read = ends[0];
        write = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        close(ends[1]);
        return write >= 0 && fcntl(read, F_SETFL, O_NONBLOCK) == 0;
    }
};

// Whether the child has ended, leaving it unreaped: while it is a zombie its
// number cannot be reused, so its process group can still be signalled.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// Reads what is there; false once the pipe is closed at the other end.
bool readSome(int fd, const std::function<void(std::string_view)>& take) {
    char buffer[65536];
    for (int round = 0; round < 16; ++round) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            take(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
    return true;
}

}  // namespace

ChildOutcome runThisProgram(const std::vector<std::string>& arguments, const TimeLeft& timeLeft,
                            const std::function<void(std::string_view line)>& told,
                            const std::filesystem::path& workingFolder) {
    ChildOutcome outcome;
    Pipe output;
    Pipe channel;
    if (!output.open() || !channel.open()) {
        outcome.ending = "no pipe for the child";
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel.write, CHANNEL_FD);
    posix_spawn_file_actions_addclosefrom_np(&actions, CHANNEL_FD + 1);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> argv = {"chatterwick-host"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"--channel", std::to_string(CHANNEL_FD)});
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, "/proc/self/exe", &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent keeps no write end: the pipes close when the child's side does.
    Pipe::closeEnd(output.write);
    Pipe::closeEnd(channel.write);
    if (spawned != 0) {
        outcome.ending = std::string("cannot start the child: ") + std::strerror(spawned);
        return outcome;
    }

    ChannelLines lines(told);
    const std::function<void(std::string_view)> keep = [&outcome](std::string_view bytes) {
        keepOutput(outcome, bytes);
    };
    const std::function<void(std::string_view)> hear = [&lines](std::string_view bytes) {
        lines.add(bytes);
    };
    bool ended = false;
    for (;;) {
        if (!ended && hasEnded(child)) {
            ended = true;
            kill(-child, SIGKILL);  // whatever it started goes with it
        }
        const long long left = timeLeft();
        if (left <= 0) {
            outcome.timedOut = !ended;
            break;
        }
        pollfd fds[2];
        nfds_t open = 0;
        for (const int fd : {channel.read, output.read}) {
            if (fd >= 0) {
                fds[open++] = pollfd{fd, POLLIN, 0};
            }
        }
        if (open == 0 && ended) {
            break;
        }
        // Once the child has ended, what it wrote is already in the pipes:
        // they are drained without waiting for anyone else who holds them.
        const int ready =
            poll(fds, open, ended ? 0 : static_cast<int>(std::min<long long>(left, 10)));
        if (ready == 0 && ended) {
            break;
        }
        for (nfds_t i = 0; i < open && ready > 0; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            int& fd = fds[i].fd == channel.read ? channel.read : output.read;
            if (!readSome(fd, fd == channel.read ? hear : keep)) {
                Pipe::closeEnd(fd);
            }
        }
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);  // in case it left its group
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!outcome.timedOut) {
        outcome.ending = endingOf(status);
    }
    return outcome;
}

std::string freshToken() {
    std::random_device source;  // getrandom(2) on Linux
    std::string token;
    constexpr char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        for (std::uint32_t word = source(), n = 0; n < 8; ++n, word >>= 4) {
            token.push_back(HEX[word & 0xF]);
        }
    }
    return token;
}

bool openChannel(const std::string& given) {
    char* end = nullptr;
    const long fd = std::strtol(given.c_str(), &end, 10);
    if (given.empty() || *end != '\0' || fd < 0 || fd > 1 << 20 ||
        fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        return false;
    }
    channelFd = static_cast<int>(fd);
    // The plug-in's own children are not to inherit it.
    fcntl(channelFd, F_SETFD, FD_CLOEXEC);
    return true;
}

void tellParent(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(channelFd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

void endQuietlyOnCrash() {
    // The default action of each signal already ends the process; a core
    // dump is the one thing to keep away.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

void endChild() {
    std::_Exit(0);
}

}  // namespace chatterwick::tool
