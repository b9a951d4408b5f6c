#pragma once
// What of the process a plug-in may change for its host without any answer
// showing it, read in the child around every export call: each thing by name
// ("the current directory", "the handler of SIGSEGV") with its value as text,
// so that a change can be named with before and after. One file per platform
// reads it (process_state_posix.cpp, process_state_windows.cpp).

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chatterwick::tool {

// Name to value; a thing that is not there (an unset variable, no child
// process) has no entry.
using ProcessState = std::map<std::string, std::string>;

// The processes this one started are listed only when asked for: listing
// them costs a thousand times the rest under Wine.
enum class Listing { withoutProcesses, withProcesses };
ProcessState processState(Listing listing = Listing::withProcesses);

// How the state names a process this one started: "the process 1234 (name)".
constexpr const char* STARTED_PROCESS = "the process ";

// Of the calling thread (its priority, its own locale) and of the process
// (its limits, code pages, search directory, windows): read with the rest,
// one file per platform (host_state_posix.cpp, host_state_windows.cpp).
void addHostState(ProcessState& state, Listing listing);

// How the state names a window of this process, listed only when the
// processes are: "a window of class "Name" (0x1234)".
constexpr const char* LEFT_WINDOW = "a window of class ";
// The window classes still registered for the library's own module (not
// the system's, found for any module), among the names its file holds: on
// Windows, where no call lists classes; none elsewhere. The library must be
// open.
std::vector<std::string> classesLeftBy(void* nativeHandle, const std::filesystem::path& path);
// Whether a thing is listed only with the processes, not after requests.
bool listedWithProcesses(const std::string& name);

// What the process holds that it must give back, counted (open descriptors
// or handles, GDI objects), each with its name; what cannot be counted on
// this platform is not there.
struct ResourceCount {
    const char* what;  // "open descriptors"
    long count;
};
std::vector<ResourceCount> resourceCounts();
// How the state names the process's console window (on Windows, where a
// host has none): "none", or the window.
constexpr const char* CONSOLE_WINDOW = "the console window";
constexpr const char* NO_CONSOLE = "none";

// Whether the thing is one of the standard streams, and the sink its value
// names when it is one a windowed host loses nothing to: the null device or
// a file ("/dev/null", "a file"); nothing for a pipe, a console or the like.
bool isStandardStream(const std::string& name);
std::optional<std::string> quietSinkOf(const std::string& value);

// The threads of this process; nullopt when they cannot be counted.
std::optional<int> threadCount();

// The bytes in use in the C runtime's heap (the process's private bytes
// where the heap cannot be read); nullopt when neither can be read.
std::optional<std::size_t> heapInUse();
// What heapInUse measures, for messages: "the C runtime's heap".
const char* heapMeasured();

// For the readers of each platform: a value cut to what a message shows, and
// an address as text.
std::string shortenedValue(std::string text);
std::string addressText(const void* address);

}  // namespace chatterwick::tool
