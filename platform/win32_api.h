#pragma once
// The Win32 calls the library makes, under their Win32 names and meanings.
// Windows builds get the system's own declarations; Linux builds get the same
// names from our stand-in library (platform/standin), which implements exactly
// the behaviour the library relies on and nothing more.

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else  // the stand-in

#include <cstddef>
#include <cstdint>

#if defined(CHATTERWICK_STANDIN_BUILD)
#define CHATTERWICK_STANDIN_API __attribute__((visibility("default")))
#else
#define CHATTERWICK_STANDIN_API
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

extern "C" {

using BOOL = int;
using BYTE = std::uint8_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using LONG = std::int32_t;  // 32 bits on Windows, as its C long is
using CHAR = char;
using WCHAR = char16_t;  // UTF-16 code unit, as on Windows
using LPSTR = CHAR*;
using LPCSTR = const CHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;
using LPVOID = void*;
using PVOID = void*;
using SIZE_T = std::size_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using PDWORD_PTR = DWORD_PTR*;
using LPDWORD = DWORD*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HGLOBAL = void*;
using HINSTANCE = void*;
using HMODULE = void*;
struct HWND__;
using HWND = HWND__*;

using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);
using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

constexpr UINT WM_COPYDATA = 0x004A;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NOT_LOCKED = 158;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TIMEOUT = 1460;

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// kernel32
CHATTERWICK_STANDIN_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes,
                                                       int byteCount, LPWSTR units, int unitCount);
CHATTERWICK_STANDIN_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR units,
                                                       int unitCount, LPSTR bytes, int byteCount,
                                                       LPCSTR defaultChar, LPBOOL usedDefaultChar);
CHATTERWICK_STANDIN_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
CHATTERWICK_STANDIN_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
CHATTERWICK_STANDIN_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
CHATTERWICK_STANDIN_API SIZE_T WINAPI GlobalSize(HGLOBAL block);
CHATTERWICK_STANDIN_API LPVOID WINAPI GlobalLock(HGLOBAL block);
CHATTERWICK_STANDIN_API BOOL WINAPI GlobalUnlock(HGLOBAL block);
CHATTERWICK_STANDIN_API HGLOBAL WINAPI GlobalHandle(const void* address);
CHATTERWICK_STANDIN_API UINT WINAPI GlobalFlags(HGLOBAL block);
CHATTERWICK_STANDIN_API DWORD WINAPI GetLastError();
CHATTERWICK_STANDIN_API void WINAPI SetLastError(DWORD error);
// Milliseconds since the system started, from a clock that only goes forward.
CHATTERWICK_STANDIN_API ULONGLONG WINAPI GetTickCount64();
// Text for a debugger; nothing shows it unless one listens (peer_api.h).
CHATTERWICK_STANDIN_API void WINAPI OutputDebugStringW(LPCWSTR text);

// user32
CHATTERWICK_STANDIN_API BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM argument);
CHATTERWICK_STANDIN_API int WINAPI GetClassNameW(HWND window, LPWSTR buffer, int bufferUnits);
CHATTERWICK_STANDIN_API LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam);
CHATTERWICK_STANDIN_API LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam, UINT flags,
                                                           UINT timeoutMs, PDWORD_PTR result);
CHATTERWICK_STANDIN_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);

// user32: the thread's message queue, for programs that play the messenger's
// part. A posted message waits in the queue of the thread that opened its
// window; sent messages (SendMessageW) never pass through it.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_APP = 0x8000;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

CHATTERWICK_STANDIN_API BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
CHATTERWICK_STANDIN_API void WINAPI PostQuitMessage(int exitCode);
CHATTERWICK_STANDIN_API BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT filterMin,
                                                UINT filterMax);
CHATTERWICK_STANDIN_API BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT filterMin,
                                                 UINT filterMax, UINT removal);
CHATTERWICK_STANDIN_API BOOL WINAPI TranslateMessage(const MSG* message);
CHATTERWICK_STANDIN_API LRESULT WINAPI DispatchMessageW(const MSG* message);

// kernel32: the console's control events (Ctrl-C, Ctrl-Break, the console's
// closing), which reach the handlers on a thread of their own. The stand-in
// takes SIGINT for Ctrl-C, SIGQUIT for Ctrl-Break, SIGHUP for the closing and
// SIGTERM for a shutdown.
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;
using PHANDLER_ROUTINE = BOOL(WINAPI*)(DWORD controlType);

CHATTERWICK_STANDIN_API BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

// kernel32: renaming a file, over an existing one with MOVEFILE_REPLACE_EXISTING
// (in one step: a reader sees the old file or the new one).
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

CHATTERWICK_STANDIN_API BOOL WINAPI MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);

}  // extern "C"

#endif  // _WIN32

namespace chatterwick::platform {

// std::u16string holds UTF-16 units; Win32 spells them WCHAR (wchar_t on Windows).
inline WCHAR* wideUnits(char16_t* units) {
    return reinterpret_cast<WCHAR*>(units);
}
inline const WCHAR* wideUnits(const char16_t* units) {
    return reinterpret_cast<const WCHAR*>(units);
}

}  // namespace chatterwick::platform
