#pragma once
// What of the process a plug-in may change for its host without any answer
// showing it, read in the child around every export call: each thing by name
// ("the current directory", "the handler of SIGSEGV") with its value as text,
// so that a change can be named with before and after. One file per platform
// reads it (process_state_posix.cpp, process_state_windows.cpp).

#include <cstddef>
#include <map>
#include <optional>
#include <string>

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
