/* Plug-ins in C that answer as the sound plug-in of broken_plugin.c does
 * (whose exports they wrap) but leave their host something it finds later,
 * chosen when they are built (LEFT_...): the calling thread's priority or
 * its own locale changed, the process's limits, DLL search directory, file
 * code page or COM apartment changed; a window, a POSIX timer or a
 * descriptor, handle or GDI object left behind. One harms no one
 * (LEFT_POOL_TIMER): a timer of the system's pool, or of the C library's
 * helper thread, created at load and deleted at unload. */

#ifndef _WIN32
#define _GNU_SOURCE /* gettid, newlocale */
#endif
#define load soundLoad
#define request soundRequest
#define unload soundUnload
#include "broken_plugin.c"
#undef load
#undef request
#undef unload

#ifdef _WIN32
#include <objbase.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif

#if defined(LEFT_POOL_TIMER) || defined(LEFT_ARMED_TIMER)
static volatile int ticks;
#ifdef LEFT_POOL_TIMER
static int timing = 0;
#endif
#ifdef _WIN32
static HANDLE timer;
static VOID CALLBACK tick(PVOID unused, BOOLEAN fired) {
    (void)unused;
    (void)fired;
    ++ticks;
}
static void startTimer(void) {
    CreateTimerQueueTimer(&timer, NULL, tick, NULL, 200, 200, WT_EXECUTEDEFAULT);
}
#ifdef LEFT_POOL_TIMER
static void stopTimer(void) {
    DeleteTimerQueueTimer(NULL, timer, INVALID_HANDLE_VALUE); /* waits for its callback */
}
#endif
#else
static timer_t timer;
static void tick(union sigval unused) {
    (void)unused;
    ++ticks;
}
/* Its callback runs on the C library's helper thread's behalf. */
static void startTimer(void) {
    struct sigevent event;
    struct itimerspec every = {{0, 200000000L}, {0, 200000000L}};
    memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = tick;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        timer_settime(timer, 0, &every, NULL);
    }
}
#ifdef LEFT_POOL_TIMER
static void stopTimer(void) {
    timer_delete(timer);
}
#endif
#endif
#endif

#ifdef LEFT_HIDDEN_WINDOW
static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}
/* A hidden window of its own class, for its own messages, never destroyed. */
static void createWindow(void) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleA("left_behind_hidden_window.dll");
    windowClass.lpszClassName = "LeftBehindPluginWindow";
    RegisterClassA(&windowClass);
    CreateWindowExA(0, "LeftBehindPluginWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                    windowClass.hInstance, NULL);
}
#endif

/* What load does to the calling thread or the process and leaves done. */
static void leaveAtLoad(void) {
#ifdef LEFT_LOWERS_PRIORITY
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#else
    setpriority(PRIO_PROCESS, (id_t)gettid(), 10);
#endif
#endif
#ifdef LEFT_SETS_THREAD_LOCALE
#ifdef _WIN32
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT));
#else
    {
        const locale_t own = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        if (own != (locale_t)0) {
            uselocale(own);
        }
    }
#endif
#endif
#ifdef LEFT_SETS_DLL_DIRECTORY
    SetDllDirectoryA("C:\\");
#endif
#ifdef LEFT_OEM_FILE_APIS
    SetFileApisToOEM();
#endif
#ifdef LEFT_COM_MULTITHREADED
    CoInitializeEx(NULL, COINIT_MULTITHREADED);
#endif
#ifdef LEFT_LOWERS_FILE_LIMIT
    {
        struct rlimit files;
        if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
            files.rlim_cur = 64;
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }
#endif
#ifdef LEFT_HIDDEN_WINDOW
    createWindow();
#endif
#if defined(LEFT_POOL_TIMER)
    timing = 1;
#endif
#if defined(LEFT_POOL_TIMER) || defined(LEFT_ARMED_TIMER)
    startTimer();
#endif
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    const BOOL result = soundLoad(directory, count);
    leaveAtLoad();
    return result;
}

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
#ifdef LEFT_OPENS_PER_REQUEST
    /* A file opened for each request and never closed. */
#ifdef _WIN32
    CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                NULL);
#else
    (void)open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
#endif
#ifdef LEFT_BRUSH_PER_REQUEST
    CreateSolidBrush(RGB(1, 2, 3)); /* never deleted */
#endif
    return soundRequest(block, count);
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
#ifdef LEFT_POOL_TIMER
    if (timing) {
        timing = 0;
        stopTimer();
    }
#endif
    return soundUnload();
}

#ifdef LEFT_POOL_TIMER
/* Released without unload (the host ends): the timer deleted all the same. */
#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID ending) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH && ending == NULL && timing) {
        timing = 0;
        DeleteTimerQueueTimer(NULL, timer, NULL); /* no wait under the loader's lock */
    }
    return TRUE;
}
#else
__attribute__((destructor)) static void released(void) {
    if (timing) {
        timing = 0;
        stopTimer();
    }
}
#endif
#endif
