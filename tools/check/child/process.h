#pragma once
// Runs one check in a child process of this program, under hard limits, and
// hears what it tells on a channel of its own; a crash, a hang or a flood
// ends the child, never the parent.
//
// The child's standard output and error go to a pipe of their own: what the
// plug-in writes there is kept (its last bytes only) and never read as the
// child's report. The channel is a second pipe, handed to the child by number
// ("--channel N"). One deadline bounds everything: the child, every process
// it started, and the reading of both pipes; the caller moves it as the
// child tells its steps.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chatterwick::tool {

struct ChildOutcome {
    bool timedOut = false;  // it had not ended by the deadline
    // How it ended when not with status 0: "signal 11, Segmentation fault",
    // "exception 0xc0000005, access violation", "exit status 3, as from abort".
    std::string ending;
    // Why the child could not be started (no pipe, no process): the
    // validator's failure, never the plug-in's; empty once it ran.
    std::string notStarted;
    std::string output;  // the last bytes of its standard output and error
    bool outputCut = false;
    // Why this child could reach the validator (its descriptors, a signal
    // to it): empty when the system allowed the isolation.
    std::string notIsolatedBecause;
};

// The most of the child's own output that is kept, and of one channel line.
constexpr std::size_t KEPT_OUTPUT = 2048;
constexpr std::size_t CHANNEL_LINE_LIMIT = 8192;

// How many milliseconds the child may still run, asked again and again.
using TimeLeft = std::function<long long()>;

// Where the child works: its current directory (this process's when empty)
// and its temporary folder (TEMP and TMP on Windows, TMPDIR elsewhere; this
// process's when empty), so that what a plug-in leaves there is the run's.
struct ChildFolders {
    std::filesystem::path working;
    std::filesystem::path temporary;
};

// This program again with the arguments and "--channel N", in the folders
// given. Each line the child writes on its
// channel before the time left runs out goes to told, without its end of
// line (a longer line is cut to CHANNEL_LINE_LIMIT). Its standard input is
// the null device; every process it starts ends with it.
ChildOutcome runThisProgram(const std::vector<std::string>& arguments, const TimeLeft& timeLeft,
                            const std::function<void(std::string_view line)>& told,
                            const ChildFolders& folders = {});

// Why no child of this system is isolated from the validator, told once
// before the results; empty where it is decided for each child (Linux).
std::string notIsolatedOnThisSystem();

// A text no one can guess: 32 hex digits from the system's random source.
std::string freshToken();

// ---- in the child ----------------------------------------------------------

// Takes the channel named by --channel; false when the text names none.
bool openChannel(const std::string& given);
// Writes one line on the channel, in one piece.
void tellParent(std::string_view line);
// The same from the handler of a fault: the line holds its end of line
// already, and nothing is allocated.
void tellParentInHandler(std::string_view line);

// A crash ends the process at once, with no debugger and no dialog.
void endQuietlyOnCrash();

// Ends the process with status 0 without running exit handlers (a plug-in
// under check may have left anything behind).
[[noreturn]] void endChild();

// Ends the process with status 0 as a host's process ends without unload,
// for the library (its native handle) still open: on Windows through the
// system's end of a process (its other threads end, then every library is
// told of the detach); elsewhere as exit() ends one (the library's
// finalisers run while its threads go on, its code still in place, then the
// process ends), without this program's own exit handlers.
[[noreturn]] void endChildAsAProcessEnds(void* library);

}  // namespace chatterwick::tool
