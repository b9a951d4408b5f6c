#pragma once
// The kinds of harm a plug-in does its host that no answer shows, each with
// a stable name: the kind the report tells it by ("kind" in the JSON).

#include <optional>
#include <string>
#include <string_view>

namespace chatterwick::tool {

enum class Harm {
    callerRegisters,       // a register the caller keeps, changed on return
    stackPointer,          // the stack pointer not as it was on return
    directionFlag,         // the direction flag left set
    floatingPointControl,  // the x87 control word or MXCSR changed
    threadLeftRunning,     // a thread still running after unload
    crashAfterUnload,      // a crash while a thread of the plug-in ran on after unload
    crashAfterRelease,     // a crash after the library's release
    processState,          // the process's state changed and not put back by unload
    processLeftRunning,    // a process started and left running after unload
    windowLeft,            // a window of the plug-in left after unload
    leftOpen,              // descriptors, handles or GDI objects opened and never closed
    heapGrowth,            // the heap grown with every request
};

// "caller-registers", "stack-pointer", ...
std::string_view harmName(Harm harm);

struct HarmFound {
    Harm kind;
    std::string what;  // in words, with before and after where there are both
};

// The steps the child announces while it waits after unload and after the
// library's release, and the harm a crash during one of them is.
std::string graceAfterUnloadStep(const std::string& unloadStep, long long graceMs);
std::string graceAfterReleaseStep(long long graceMs);
std::optional<Harm> harmOfCrashIn(std::string_view announcedStep);

}  // namespace chatterwick::tool
