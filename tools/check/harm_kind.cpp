// The harms' names and the grace steps' words.

#include "tools/check/harm_kind.h"

namespace chatterwick::tool {
namespace {

// Gives each harm its stable name, and both writes and recognises the texts of the waiting steps.
// The step functions build these two constants into what is announced, and harmOfCrashIn searches
// an announced step for the same words. A change of wording here therefore reaches both sides at
// once.
constexpr std::string_view WHILE_A_THREAD_RAN =
    " returned, while a thread of the plug-in still ran";
constexpr std::string_view AFTER_THE_RELEASE = " ms after the library was released";

}  // namespace

std::string_view harmName(Harm harm) {
    switch (harm) {
        case Harm::callerRegisters:
            return "caller-registers";
        case Harm::stackPointer:
            return "stack-pointer";
        case Harm::directionFlag:
            return "direction-flag";
        case Harm::floatingPointControl:
            return "floating-point-control";
        case Harm::threadLeftRunning:
            return "thread-left-running";
        case Harm::crashAfterUnload:
            return "crash-after-unload";
        case Harm::crashAfterRelease:
            return "crash-after-release";
        case Harm::processState:
            return "process-state";
        case Harm::processLeftRunning:
            return "process-left-running";
        case Harm::windowLeft:
            return "window-left";
        case Harm::leftOpen:
            return "left-open";
        case Harm::heapGrowth:
            // Leaves the switch for the return below, so the function has a result on every path
            // without a default case.
            break;
    }
    return "heap-growth";
}

// With "unload" and 500 this gives "the 500 ms after unload returned, while a thread of the
// plug-in still ran".
std::string graceAfterUnloadStep(const std::string& unloadStep, long long graceMs) {
    return "the " + std::to_string(graceMs) + " ms after " + unloadStep +
           std::string(WHILE_A_THREAD_RAN);
}

std::string graceAfterReleaseStep(long long graceMs) {
    return "the " + std::to_string(graceMs) + std::string(AFTER_THE_RELEASE);
}

// Searches for the fixed words anywhere in the step, because the milliseconds and the unload
// step's name vary. A step with neither text gives nullopt.
std::optional<Harm> harmOfCrashIn(std::string_view announcedStep) {
    if (announcedStep.find(WHILE_A_THREAD_RAN) != std::string_view::npos) {
        return Harm::crashAfterUnload;
    }
    if (announcedStep.find(AFTER_THE_RELEASE) != std::string_view::npos) {
        return Harm::crashAfterRelease;
    }
    return std::nullopt;
}

}  // namespace chatterwick::tool
