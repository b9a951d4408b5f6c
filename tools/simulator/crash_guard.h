#pragma once
// The simulator plays the plug-in in its own process, as the host does. A
// crash there cannot be survived (the plug-in's state, perhaps the heap, is
// lost), so it ends the session as a failure would: one line on standard
// error naming the step and the cause, exit status 1, no debugger and no
// core dump. The report up to the step is already out.

#include <string>

namespace chatterwick::tool {

// The guard, for as long as the object lives; the handlers it replaced are
// put back after.
class CrashGuard {
  public:
    CrashGuard();
    ~CrashGuard();
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;
};

// The step about to be played, as the crash line names it ("<stdin>:3: request").
void playingStep(const std::string& where);

}  // namespace chatterwick::tool
