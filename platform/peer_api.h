#pragma once
// Operations for code that plays the host's or the messenger's part (tests and
// tools), the same on both platforms: top-level windows of a given class whose
// messages go to a given procedure. Blocks use GlobalAlloc / GlobalFree and
// messages WM_COPYDATA with COPYDATASTRUCT, from win32_api.h.

#include "platform/win32_api.h"

#ifdef _WIN32
#define CHATTERWICK_PEER_API
#else
#define CHATTERWICK_PEER_API CHATTERWICK_STANDIN_API

extern "C" {
// What a window procedure hands every message on to that it does not handle
// itself (on Windows, window creation fails without it).
CHATTERWICK_STANDIN_API LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam);
}
#endif

namespace chatterwick::platform {

// Opens a top-level window of the class, whose messages reach the procedure.
// Returns null when the window cannot be made.
CHATTERWICK_PEER_API HWND openWindow(const char16_t* className, WNDPROC procedure);

// Closes a window that openWindow made.
CHATTERWICK_PEER_API void closeWindow(HWND window);

// Delivers messages that other processes sent to this thread's windows, until
// none is waiting. The stand-in delivers synchronously and has nothing to do.
CHATTERWICK_PEER_API void pumpMessages();

// The global memory calls as a table: on the stand-in a host that watches a
// plug-in's blocks puts its own functions in front of them (on Windows it
// redirects the plug-in's imports instead, and keeps the real ones here).
struct GlobalMemoryFunctions {
    HGLOBAL(WINAPI* globalAlloc)(UINT, SIZE_T) = nullptr;
    HGLOBAL(WINAPI* globalFree)(HGLOBAL) = nullptr;
    HGLOBAL(WINAPI* globalReAlloc)(HGLOBAL, SIZE_T, UINT) = nullptr;
    SIZE_T(WINAPI* globalSize)(HGLOBAL) = nullptr;
    LPVOID(WINAPI* globalLock)(HGLOBAL) = nullptr;
    BOOL(WINAPI* globalUnlock)(HGLOBAL) = nullptr;
    HGLOBAL(WINAPI* globalHandle)(const void*) = nullptr;
    UINT(WINAPI* globalFlags)(HGLOBAL) = nullptr;
};

// The lock count of a global block, as GlobalLock and GlobalUnlock keep it,
// for whatever keeps blocks with the platform's meaning (the stand-in, a
// host's watch of a plug-in's blocks). GlobalLock: a moveable block counts
// up to GMEM_LOCKCOUNT, a fixed one has no count.
inline void countLock(bool moveable, unsigned& locks) {
    if (moveable && locks < GMEM_LOCKCOUNT) {
        ++locks;
    }
}

// GlobalUnlock: nonzero while a moveable block stays locked; a fixed block's
// unlock succeeds, a moveable one's that is not locked fails.
inline BOOL countUnlock(bool moveable, unsigned& locks) {
    if (!moveable) {
        return TRUE;
    }
    if (locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --locks;
    SetLastError(NO_ERROR);
    return locks > 0 ? TRUE : FALSE;
}

#ifndef _WIN32
// From now on the eight calls go to these; returns the functions they went
// to before (at first the stand-in's own), which these may call.
CHATTERWICK_STANDIN_API GlobalMemoryFunctions replaceGlobalMemory(GlobalMemoryFunctions functions);

// From now on the thread that opened the window handles no message sent to
// any of its windows, as a thread stuck in work of its own, until they are
// closed: SendMessageW waits for that, SendMessageTimeoutW for its limit and
// then fails with ERROR_TIMEOUT (with SMTO_ABORTIFHUNG at once, when the
// thread has not answered for five seconds of GetTickCount64). On Windows, a window's thread
// hangs by not returning to its message loop.
CHATTERWICK_STANDIN_API void stopAnswering(HWND window);

// The next `messages` messages sent to the window (EVERY_MESSAGE: all of them)
// each keep its thread busy for `milliseconds` on the stand-in's clock, which a
// sender's wait moves on instead of sleeping: a send returns when the message
// has been handled, or fails with ERROR_TIMEOUT once its limit has passed (the
// message is still handled if the thread took it up within the limit, and
// never if it did not, as Wine drops it then). Meanwhile the thread's other
// windows wait their turn. 0 milliseconds makes the window quick again.
inline constexpr DWORD EVERY_MESSAGE = 0xFFFFFFFF;
CHATTERWICK_STANDIN_API void spendTimeHandling(HWND window, DWORD milliseconds, DWORD messages);

// Moves GetTickCount64 on by that much, as if the time had passed, so that
// tests of waits that last seconds need not sleep.
CHATTERWICK_STANDIN_API void advanceTickCount(DWORD milliseconds);

// From now on each OutputDebugStringW text goes to the listener (null: to
// nobody, as at the start), on the thread that wrote it. On Windows a host
// redirects the plug-in's import of OutputDebugStringW instead.
using DebugListener = void (*)(const char16_t* text);
CHATTERWICK_STANDIN_API void listenToDebugOutput(DebugListener listener);
#endif

}  // namespace chatterwick::platform
