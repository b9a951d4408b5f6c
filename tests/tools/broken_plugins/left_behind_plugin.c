/* Plug-ins in C that answer as the sound plug-in of broken_plugin.c does
 * (whose exports they wrap) but leave their host something it finds later,
 * chosen when they are built (LEFT_...): the calling thread's priority or
 * its own locale changed, the process's limits, DLL search directory, file
 * code page or COM apartment changed; a window, a POSIX timer or a
 * descriptor, handle or GDI object left behind; what a host that lives on
 * after the release meets (a thread still saving, a SetTimer callback, a
 * vectored handler, a message hook, a WM_QUIT, its log closed again at the
 * release), a window class left registered. Two harm no one
 * (LEFT_POOL_TIMER, LEFT_TIDY_CLASS): a timer of the system's pool, or of the C library's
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

#if defined(LEFT_HIDDEN_WINDOW) || defined(LEFT_QUIT_AT_DESTROY)
/* A hidden window of a class of its own, of the library's module. */
static HWND createWindow(const char* className, WNDPROC procedure, const char* module) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(module);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                           windowClass.hInstance, NULL);
}
#endif
#if defined(LEFT_CLASS_LEFT) || defined(LEFT_TIDY_CLASS)
/* A class of the library's module registered at load, with no window. */
static const char CLASS_NAME[] = "LeftBehindPluginClass";
static HMODULE ownModule(void) {
    HMODULE module = NULL;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        CLASS_NAME, &module);
    return module;
}
static void registerClass(void) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = ownModule();
    windowClass.lpszClassName = CLASS_NAME;
    RegisterClassA(&windowClass);
}
#endif
#ifdef LEFT_HIDDEN_WINDOW
/* For its own messages, never destroyed. */
static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}
#endif

#ifdef LEFT_SAVES_AFTER_UNLOAD
/* The saving handed to a thread at unload, which runs 300 ms more. */
static volatile int saved;
#ifdef _WIN32
static DWORD WINAPI save(LPVOID unused) {
    (void)unused;
    Sleep(300);
    saved = 1;
    return 0;
}
static void saveAfterUnload(void) {
    const HANDLE thread = CreateThread(NULL, 0, save, NULL, 0, NULL);
    if (thread != NULL) {
        CloseHandle(thread);
    }
}
#else
#include <pthread.h>
static void* save(void* unused) {
    struct timespec pause = {0, 300000000L};
    nanosleep(&pause, NULL);
    saved = 1;
    return unused;
}
static void saveAfterUnload(void) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, save, NULL) == 0) {
        pthread_detach(thread);
    }
}
#endif
#endif

#ifdef LEFT_WINDOW_TIMER
/* A timer of the calling thread's messages, never killed. */
static VOID CALLBACK onTimer(HWND window, UINT message, UINT_PTR id, DWORD time) {
    (void)window;
    (void)message;
    (void)id;
    (void)time;
}
#endif
#ifdef LEFT_VECTORED_HANDLER
/* A handler of every exception of the process, never removed. */
static LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    (void)exception;
    return EXCEPTION_CONTINUE_SEARCH;
}
#endif
#ifdef LEFT_MESSAGE_HOOK
/* A hook on the calling thread's messages, never unhooked. */
static HHOOK hook;
static LRESULT CALLBACK onMessage(int code, WPARAM w, LPARAM l) {
    return CallNextHookEx(hook, code, w, l);
}
#endif
#ifdef LEFT_QUIT_AT_DESTROY
/* A window whose procedure ends the thread's message loop when destroyed:
 * unload destroys it (and its class), as a tidy plug-in would. */
static HWND quitting;
static LRESULT CALLBACK quitOnDestroy(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}
#endif

#ifdef LEFT_CLOSES_LOG_TWICE
/* A log opened at load and closed at unload, and closed again at the
 * library's release: by then its number may be a file of the host's. */
#ifdef _WIN32
static HANDLE logFile = INVALID_HANDLE_VALUE;
static HANDLE closedLog = INVALID_HANDLE_VALUE;
static void openLog(void) {
    logFile = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                          OPEN_EXISTING, 0, NULL);
}
static void closeLog(void) {
    CloseHandle(logFile);
    closedLog = logFile;
}
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID ending) {
    (void)instance;
    (void)ending;
    if (reason == DLL_PROCESS_DETACH && closedLog != INVALID_HANDLE_VALUE) {
        CloseHandle(closedLog); /* the second time */
    }
    return TRUE;
}
#else
static int logFile = -1;
static int closedLog = -1;
static void openLog(void) {
    logFile = open("/dev/null", O_WRONLY | O_CLOEXEC);
}
static void closeLog(void) {
    close(logFile);
    closedLog = logFile;
}
__attribute__((destructor)) static void released(void) {
    if (closedLog >= 0) {
        close(closedLog); /* the second time */
    }
}
#endif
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
    createWindow("LeftBehindPluginWindow", windowProcedure, "left_behind_hidden_window.dll");
#endif
#ifdef LEFT_CLOSES_LOG_TWICE
    openLog();
#endif
#if defined(LEFT_CLASS_LEFT) || defined(LEFT_TIDY_CLASS)
    registerClass();
#endif
#ifdef LEFT_WINDOW_TIMER
    SetTimer(NULL, 0, 20, onTimer);
#endif
#ifdef LEFT_VECTORED_HANDLER
    AddVectoredExceptionHandler(1, onException);
#endif
#ifdef LEFT_MESSAGE_HOOK
    hook = SetWindowsHookExA(WH_GETMESSAGE, onMessage, NULL, GetCurrentThreadId());
#endif
#ifdef LEFT_QUIT_AT_DESTROY
    quitting = createWindow("LeftBehindQuitting", quitOnDestroy, "left_behind_quit_at_destroy.dll");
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
#ifdef LEFT_CLOSES_LOG_TWICE
    closeLog();
#endif
#ifdef LEFT_SAVES_AFTER_UNLOAD
    saveAfterUnload();
#endif
#ifdef LEFT_QUIT_AT_DESTROY
    if (quitting != NULL) {
        DestroyWindow(quitting);
        quitting = NULL;
        UnregisterClassA("LeftBehindQuitting", GetModuleHandleA("left_behind_quit_at_destroy.dll"));
    }
#endif
#ifdef LEFT_POOL_TIMER
    if (timing) {
        timing = 0;
        stopTimer();
    }
#endif
#ifdef LEFT_TIDY_CLASS
    UnregisterClassA(CLASS_NAME, ownModule());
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
