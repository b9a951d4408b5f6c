#pragma once
// How long a publication waits for each messenger window. One budget holds
// the host's thread for about a second per publication, whatever the number
// of windows; a window whose thread used up its limit is remembered and
// skipped by the next publications, tried again with a short limit after a
// back-off that doubles with every try it fails, and served as any other
// once it answers in time.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/win32_api.h"

namespace chatterwick {

// What one publication may hold the host's thread in all; a window that is
// not remembered gets what is left of it.
inline constexpr ULONGLONG PUBLICATION_BUDGET_MS = 1000;
// The limit of a remembered window's try, and the least limit a window that
// is not remembered gets: a window that answers at all answers well within it.
inline constexpr ULONGLONG SHORT_SEND_LIMIT_MS = 100;
// Past the budget, windows that are not remembered still get the short limit,
// so that a quick window found after bad ones that are not known yet is
// served; no send starts that could end past this.
inline constexpr ULONGLONG PUBLICATION_CEILING_MS = PUBLICATION_BUDGET_MS + 4 * SHORT_SEND_LIMIT_MS;
// The wall-clock time between a remembered window's tries: the first after
// it failed, then doubled after each try it fails, up to the longest.
inline constexpr ULONGLONG FIRST_BACKOFF_MS = 1000;
inline constexpr ULONGLONG LONGEST_BACKOFF_MS = 8000;
// Threads remembered at most; one more replaces the one due soonest.
inline constexpr std::size_t REMEMBERED_THREADS = 32;

// A messenger window found by a publication, and the thread that handles its
// messages (0 when the window is gone already).
struct MessengerWindow {
    HWND window = nullptr;
    DWORD thread = 0;
};

// A thread whose window kept a publication waiting for all its limit. All
// windows of a thread wait for it alike, so it is the thread that is
// remembered, as long as it has a messenger window.
struct SlowThread {
    DWORD thread = 0;
    ULONGLONG retryAt = 0;  // tick count of its next try
    ULONGLONG backoff = 0;  // what the next failed try doubles
};

// One send as a publication sees it before making it.
struct SendTurn {
    ULONGLONG elapsed = 0;             // since the publication began
    const SlowThread* slow = nullptr;  // when the window's thread is remembered
    ULONGLONG now = 0;                 // tick count
    bool lastStatus = false;           // the switched-off status: no later one mends a skip
};

// The send's limit, or none when the window is skipped this time: a
// remembered window before its retry time (but for the last status, which
// every window is tried with), and any window once no budget is left for it.
std::optional<UINT> sendLimit(const SendTurn& turn);

// The remembered threads of the process. A fixed table, so that it needs no
// allocation and no destruction at process detach, and cannot grow with
// windows that come and go.
class SlowThreads {
  public:
    // The entry of a thread, or null.
    const SlowThread* find(DWORD thread) const;
    // Forgets the threads that have none of the windows found any more.
    void keepOnly(std::span<const MessengerWindow> found);
    // A send to one of the thread's windows failed at the tick count `now`:
    // remembered, or its back-off doubled.
    void noteFailure(DWORD thread, ULONGLONG now);
    // The thread answered in time: forgotten.
    void noteAnswer(DWORD thread);
    void clear() { count_ = 0; }
    std::size_t size() const { return count_; }

  private:
    SlowThread* entryOf(DWORD thread);

    std::array<SlowThread, REMEMBERED_THREADS> entries_{};
    std::size_t count_ = 0;
};

// Process-wide; emptied by both plug-in hooks.
SlowThreads& slowThreads();

}  // namespace chatterwick
