#pragma once
// What a host does on its thread once it has released a plug-in's library:
// it goes on as a host. What the plug-in left behind then runs released code
// (a timer's callback, a message hook, a vectored exception handler: a
// crash), or ends the host's message loop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/check/report/finding.h"

namespace chatterwick::tool {

// Lives on as a host for about `time` on the calling thread: on Windows it
// pumps the thread's messages, raises and handles an exception of its own,
// creates a window and a brush, opens a file, loads a system library by
// name and initialises COM as a host's thread does; elsewhere it waits, as
// a host's thread does between events. What ended the host's life without a
// crash (a WM_QUIT on its thread, COM refused), in plain words; nothing when
// it lived on. A timer's message with a callback (the plug-in's, left
// armed) is told rather than dispatched: the system may swallow the fault
// in it, and the timer fires on, every time in released code.
struct HostLifeEnded {
    Kind kind;
    std::string what;
};
std::optional<HostLifeEnded> liveOnAsAHost(std::chrono::milliseconds time);

// A file of the host's own, opened after unload returned and before the
// release, as a host's other thread may: a plug-in that closes its handle
// or descriptor a second time (at its release) closes this one, which has
// its number. Closed by the host at the end of its life.
class HostFile {
  public:
    HostFile();
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    // Whether it is still open, as the host opened it.
    bool stillOpen() const;

  private:
    std::intptr_t file_;
};

}  // namespace chatterwick::tool
