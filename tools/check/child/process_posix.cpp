// Child processes on Linux, in three steps: spawn (this program again,
// isolated in namespaces of its own where the system allows it,
// isolation_linux.cpp, otherwise by posix_spawn in a process group of
// its own; with two pipes: its output, its channel), pump (both pipes read
// with poll under one deadline) and reap (once the child has ended or the
// deadline has passed its namespace ends, or its group gets SIGKILL, so that
// nothing it started outlives it; then the child is waited for).

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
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
#include <string_view>
#include <vector>

#include "tools/check/child/isolation_linux.h"
#include "tools/check/child/process.h"
#include "tools/check/child/streams.h"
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

// A started child: its process (the reaper of its namespace, when isolated;
// the leader of a group of its own either way), the parent's read ends of its
// two pipes, and where an isolated child's wait status is told.
struct Child {
    pid_t pid = 0;
    Pipe output;
    Pipe channel;
    int isolatedStatus = -1;
};

// The child's file actions and attributes: standard input from the null
// device, standard output and error to one pipe, the channel at CHANNEL_FD,
// nothing else inherited; no signal blocked; a process group of its own.
class SpawnSetup {
  public:
    SpawnSetup(const Pipe& output, const Pipe& channel,
               const std::filesystem::path& workingFolder) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, output.write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, output.write, STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, channel.write, CHANNEL_FD);
        posix_spawn_file_actions_addclosefrom_np(&actions_, CHANNEL_FD + 1);
        if (!workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str());
        }
        posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes_, &signals);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The running program's file, as the kernel names it.
std::string thisProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "/proc/self/exe";
}

// Starts this program again in the working folder with the arguments and
// "--channel N", isolated where the system allows it (why not goes to the
// outcome); the empty text, or why it could not.
std::string spawnChild(const std::vector<std::string>& arguments, const ChildFolders& folders,
                       Child& child, ChildOutcome& outcome) {
    const std::filesystem::path& workingFolder = folders.working;
    if (!child.output.open() || !child.channel.open()) {
        return "no pipe for the child";
    }
    std::vector<std::string> argv = {"chatterwick-host"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"--channel", std::to_string(CHANNEL_FD)});
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // This process's environment, with the temporary folder given.
    std::vector<char*> environment;
    std::string temporary = "TMPDIR=" + folders.temporary.string();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (folders.temporary.empty() || !std::string_view(*variable).starts_with("TMPDIR=")) {
            environment.push_back(*variable);
        }
    }
    if (!folders.temporary.empty()) {
        environment.push_back(temporary.data());
    }
    environment.push_back(nullptr);
    const std::string program = thisProgram();
    const IsolatedChild isolated =
        startIsolated({program.c_str(), pointers.data(), environment.data(), child.output.write,
                       child.channel.write, CHANNEL_FD, workingFolder.c_str()});
    int spawned = 0;
    if (isolated.reaper >= 0) {
        child.pid = isolated.reaper;
        child.isolatedStatus = isolated.status;
    } else {
        outcome.notIsolatedBecause = isolated.refusedBecause;
        const SpawnSetup setup(child.output, child.channel, workingFolder);
        spawned = posix_spawn(&child.pid, "/proc/self/exe", setup.actions(), setup.attributes(),
                              pointers.data(), environment.data());
    }
    // The parent keeps no write end: the pipes close when the child's side does.
    Pipe::closeEnd(child.output.write);
    Pipe::closeEnd(child.channel.write);
    return spawned == 0 ? std::string()
                        : std::string("cannot start the child: ") + std::strerror(spawned);
}

// Waits up to waitMs for either pipe and reads what is there, closing a pipe
// once its other end is closed; false when neither pipe is open (after the
// wait) or, with a wait of 0, neither had anything.
bool readPipes(Child& child, int waitMs, const std::function<void(std::string_view)>& keep,
               const std::function<void(std::string_view)>& hear) {
    pollfd fds[2];
    nfds_t open = 0;
    for (const int fd : {child.channel.read, child.output.read}) {
        if (fd >= 0) {
            fds[open++] = pollfd{fd, POLLIN, 0};
        }
    }
    const int ready = poll(fds, open, waitMs);  // with no pipe open, only the wait
    if (open == 0) {
        return false;
    }
    for (nfds_t i = 0; i < open && ready > 0; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        const bool isChannel = fds[i].fd == child.channel.read;
        int& fd = isChannel ? child.channel.read : child.output.read;
        if (!readSome(fd, isChannel ? hear : keep)) {
            Pipe::closeEnd(fd);
        }
    }
    return waitMs > 0 || ready != 0;
}

// Reads both pipes until the child has ended and they are drained, or until
// no time is left; whether the time ran out first. Once the child has ended,
// its group gets SIGKILL and what it wrote is already in the pipes: they are
// drained without waiting for anyone else who holds them.
bool pumpChild(Child& child, const TimeLeft& timeLeft, ChildOutcome& outcome, ChannelLines& lines) {
    const std::function<void(std::string_view)> keep = [&outcome](std::string_view bytes) {
        keepOutput(outcome, bytes);
    };
    const std::function<void(std::string_view)> hear = [&lines](std::string_view bytes) {
        lines.add(bytes);
    };
    bool ended = false;
    for (;;) {
        if (!ended && hasEnded(child.pid)) {
            ended = true;
            kill(-child.pid, SIGKILL);  // whatever it started goes with it
        }
        const long long left = timeLeft();
        if (left <= 0) {
            return !ended;
        }
        const int waitMs = ended ? 0 : static_cast<int>(std::min<long long>(left, 10));
        if (!readPipes(child, waitMs, keep, hear) && ended) {
            return false;
        }
    }
}

// Ends the child's group, waits for the child and tells how it ended.
void reapChild(const Child& child, ChildOutcome& outcome) {
    kill(-child.pid, SIGKILL);
    kill(child.pid, SIGKILL);  // in case it left its group
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child.isolatedStatus >= 0) {
        status = statusOfIsolated(child.isolatedStatus).value_or(status);
    }
    if (!outcome.timedOut) {
        outcome.ending = endingOf(status);
    }
}

}  // namespace

std::string notIsolatedOnThisSystem() {
    return {};  // told for each child, where its namespaces are refused
}

ChildOutcome runThisProgram(const std::vector<std::string>& arguments, const TimeLeft& timeLeft,
                            const std::function<void(std::string_view line)>& told,
                            const ChildFolders& folders) {
    ChildOutcome outcome;
    Child child;
    if (outcome.notStarted = spawnChild(arguments, folders, child, outcome);
        !outcome.notStarted.empty()) {
        return outcome;
    }
    ChannelLines lines(told);
    outcome.timedOut = pumpChild(child, timeLeft, outcome, lines);
    reapChild(child, outcome);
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
    tellParentInHandler(text);
}

void tellParentInHandler(std::string_view line) {
    const char* at = line.data();
    std::size_t left = line.size();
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

// The library's finalisers as exit() runs them: its array of them from the
// last, then its single one (C++ destructors of its statics among them).
void endChildAsAProcessEnds(void* library) {
    link_map* map = nullptr;
    if (library != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        using Finaliser = void (*)();
        Finaliser* finalisers = nullptr;
        std::size_t count = 0;
        Finaliser last = nullptr;
        for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_FINI_ARRAY) {
                finalisers = reinterpret_cast<Finaliser*>(map->l_addr + entry->d_un.d_ptr);
            } else if (entry->d_tag == DT_FINI_ARRAYSZ) {
                count = entry->d_un.d_val / sizeof(Finaliser);
            } else if (entry->d_tag == DT_FINI) {
                last = reinterpret_cast<Finaliser>(map->l_addr + entry->d_un.d_ptr);
            }
        }
        for (std::size_t i = finalisers != nullptr ? count : 0; i-- > 0;) {
            finalisers[i]();
        }
        if (last != nullptr) {
            last();
        }
    }
    std::_Exit(0);
}

}  // namespace chatterwick::tool
