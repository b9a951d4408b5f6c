#pragma once
// The child of a check started out of the validator's reach, where Linux
// allows it: in new user and PID namespaces, under a reaper of its own that
// is the namespace's first process. From there the child cannot name the
// validator (in kill, or as /proc/PPID), and when it ends the reaper ends,
// and with it every process of the namespace, a process that moved to a
// session of its own among them. The validator itself is not dumpable, so
// that no process of its user opens its descriptors through /proc.

#include <sys/types.h>

#include <optional>
#include <string>

namespace chatterwick::tool {

// What the child is started with: the program, its arguments and
// environment, and the descriptors that become its output and its channel.
struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    int output;
    int channel;
    int channelNumber;          // the channel's number in the child
    const char* workingFolder;  // where the child starts; none when empty
};

struct IsolatedChild {
    pid_t reaper = -1;           // ends when the child ends; -1 when none was started
    int status = -1;             // where the reaper tells the child's wait status
    std::string refusedBecause;  // why the system did not allow it
};

// Makes this process undumpable (once) and starts the child isolated.
IsolatedChild startIsolated(const ChildStart& start);

// The child's wait status as its reaper told it; nullopt when it told none.
std::optional<int> statusOfIsolated(int statusPipe);

}  // namespace chatterwick::tool
