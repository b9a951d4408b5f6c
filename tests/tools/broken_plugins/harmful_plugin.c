/* Plug-ins in C that answer as the sound plug-in of broken_plugin.c does
 * (whose exports they wrap) but harm their host in one way that no answer
 * shows, chosen when they are built (HARMFUL_...): a register the caller
 * keeps, the stack pointer, the direction flag or a floating-point control
 * changed on return; a thread that outlives unload; the process's state
 * changed and not put back; the heap grown on every request. One harms
 * no one: a cache that grows over the first requests and then holds. */

#ifdef HARMFUL_TWO_FAULTS
/* Two faults of different kinds in one check: the x87 control word changed
 * at load, and every answer without its terminating zero. */
#define HARMFUL_SETS_X87_PRECISION
#define BROKEN_NO_ZERO
#endif

#define load soundLoad
#define request soundRequest
#define unload soundUnload
#include "broken_plugin.c"
#undef load
#undef request
#undef unload

#ifdef _WIN32
#include <locale.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

/* ---- the caller's registers, stack pointer and direction flag ---------- */

/* What request does to its caller's state after the sound answer. */
#if defined(HARMFUL_CHANGES_EBX) || defined(HARMFUL_CHANGES_RBX)
#define AFTER_ANSWER "not %ebx\n"
#elif defined(HARMFUL_CHANGES_ESI)
#define AFTER_ANSWER "not %esi\n"
#elif defined(HARMFUL_CHANGES_EDI)
#define AFTER_ANSWER "not %edi\n"
#elif defined(HARMFUL_CHANGES_EBP) || defined(HARMFUL_CHANGES_RBP)
#define AFTER_ANSWER "not %ebp\n"
#elif defined(HARMFUL_CHANGES_RDI)
#define AFTER_ANSWER "not %rdi\n"
#elif defined(HARMFUL_CHANGES_RSI)
#define AFTER_ANSWER "not %rsi\n"
#elif defined(HARMFUL_CHANGES_R12)
#define AFTER_ANSWER "not %r12\n"
#elif defined(HARMFUL_CHANGES_R13)
#define AFTER_ANSWER "not %r13\n"
#elif defined(HARMFUL_CHANGES_R14)
#define AFTER_ANSWER "not %r14\n"
#elif defined(HARMFUL_CHANGES_R15)
#define AFTER_ANSWER "not %r15\n"
#elif defined(HARMFUL_CHANGES_XMM6)
#define AFTER_ANSWER "pcmpeqb %xmm6, %xmm6\n"
#elif defined(HARMFUL_CHANGES_XMM15)
#define AFTER_ANSWER "pcmpeqb %xmm15, %xmm15\n"
#elif defined(HARMFUL_SETS_DIRECTION_FLAG)
#define AFTER_ANSWER "std\n"
#elif defined(HARMFUL_POPS_ARGUMENTS)
#define AFTER_ANSWER ""
#endif

#ifdef HARMFUL_POPS_ARGUMENTS
#define RETURN "ret $8\n" /* as a __stdcall function of two arguments returns */
#else
#define RETURN "ret\n"
#endif

#ifdef AFTER_ANSWER
__attribute__((used)) static HGLOBAL soundAnswer(HGLOBAL block, int32_t* count) {
    return soundRequest(block, count);
}

/* The sound answer, called as the convention calls, then the harm. */
#if defined(_WIN64)
#define CALL_SOUND_ANSWER "sub $40, %rsp\ncall soundAnswer\nadd $40, %rsp\n"
#elif defined(__x86_64__)
#define CALL_SOUND_ANSWER "sub $8, %rsp\ncall soundAnswer\nadd $8, %rsp\n"
#elif defined(_WIN32)
#define CALL_SOUND_ANSWER "push 8(%esp)\npush 8(%esp)\ncall _soundAnswer\nadd $8, %esp\n"
#endif

/* Its arguments are where the convention puts them; the body names none. */
PLUGIN_EXPORT __attribute__((naked)) HGLOBAL PLUGIN_CDECL request(HGLOBAL block
                                                                  __attribute__((unused)),
                                                                  int32_t* count
                                                                  __attribute__((unused))) {
    __asm__(CALL_SOUND_ANSWER AFTER_ANSWER RETURN);
}
#endif

#ifdef HARMFUL_CRASHES_AT_DETACH
/* Its process detach (a host ending without unload, or a release) crashes. */
#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH) {
        *(volatile int*)(uintptr_t)reason = 1;
    }
    return TRUE;
}
#else
/* Read at the call, so that the optimiser cannot drop a write it sees as
 * undefined, and with it the function. */
static int* volatile nowhere = NULL;
__attribute__((destructor)) static void crashAtDetach(void) {
    *nowhere = 1;
}
#endif
#endif

/* ---- threads ------------------------------------------------------------ */

#if defined(HARMFUL_THREAD_CRASHES_AFTER_UNLOAD) || defined(HARMFUL_THREAD_LEFT_RUNNING) || \
    defined(HARMFUL_THREAD_ENDS_AFTER_UNLOAD) || defined(HARMFUL_CRASHES_AFTER_RELEASE)
static volatile int unloaded = 0;

static void sleepMs(int ms) {
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
#endif
}

/* Runs until unload, then (as built) crashes 100 ms later, runs on, or ends
 * 50 ms later; after the library's release it runs where the library was. */
static void runThread(void) {
    while (!unloaded) {
#ifdef HARMFUL_CRASHES_AFTER_RELEASE
        sleepMs(100); /* long enough for the release to return first */
#else
        sleepMs(10);
#endif
    }
#if defined(HARMFUL_THREAD_CRASHES_AFTER_UNLOAD)
    sleepMs(100);
    *(volatile int*)(uintptr_t)unloaded = 0;
#elif defined(HARMFUL_THREAD_LEFT_RUNNING) || defined(HARMFUL_CRASHES_AFTER_RELEASE)
    for (;;) {
        sleepMs(10);
    }
#else
    sleepMs(50);
#endif
}

#ifdef _WIN32
static DWORD WINAPI threadMain(LPVOID unused) {
    (void)unused;
    runThread();
    return 0;
}
static void startThread(void) {
    HANDLE thread = CreateThread(NULL, 0, threadMain, NULL, 0, NULL);
    if (thread != NULL) {
        CloseHandle(thread);
    }
}
#else
static void* threadMain(void* unused) {
    (void)unused;
    runThread();
    return NULL;
}
static void startThread(void) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, threadMain, NULL) == 0) {
        pthread_detach(thread);
    }
}
#endif
#endif

/* ---- the process's state ------------------------------------------------ */

#ifdef HARMFUL_REPLACES_FAULT_HANDLER
#ifdef _WIN32
static LONG WINAPI ownFilter(EXCEPTION_POINTERS* exception) {
    (void)exception;
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
static void ownHandler(int signal) {
    (void)signal;
    _exit(0);
}
#endif
#endif

/* What load does to the process and leaves done. */
static void harmAtLoad(void) {
#if defined(HARMFUL_THREAD_CRASHES_AFTER_UNLOAD) || defined(HARMFUL_THREAD_LEFT_RUNNING) || \
    defined(HARMFUL_THREAD_ENDS_AFTER_UNLOAD) || defined(HARMFUL_CRASHES_AFTER_RELEASE)
    static int started = 0;
    unloaded = 0;
    if (!started) {
        started = 1;
        startThread();
    }
#endif
#ifdef HARMFUL_UNMASKS_X87
    {
        unsigned short control;
        __asm__ volatile("fnstcw %0" : "=m"(control));
        control = (unsigned short)(control & ~0x4u); /* division by zero traps */
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
#endif
#ifdef HARMFUL_SETS_X87_PRECISION
    {
        /* the other precision than a host's thread runs at: on Windows the
         * 64-bit one a C runtime's start-up sets, elsewhere the 53-bit one */
#ifdef _WIN32
        unsigned short control = 0x037f;
#else
        unsigned short control = 0x027f;
#endif
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
#endif
#ifdef HARMFUL_UNMASKS_SSE
    {
        unsigned int control;
        __asm__ volatile("stmxcsr %0" : "=m"(control));
        control &= ~0x200u; /* division by zero traps */
        __asm__ volatile("ldmxcsr %0" : : "m"(control));
    }
#endif
#ifdef HARMFUL_OPENS_CONSOLE
    AllocConsole(); /* a debug console: a window of its own beside a windowed host */
#endif
#ifdef HARMFUL_CHANGES_DIRECTORY
#ifdef _WIN32
    SetCurrentDirectoryA("..");
#else
    if (chdir("..") != 0) {
        return;
    }
#endif
#endif
#ifdef HARMFUL_REPLACES_FAULT_HANDLER
#ifdef _WIN32
    SetUnhandledExceptionFilter(ownFilter);
#else
    signal(SIGSEGV, ownHandler);
#endif
#endif
#ifdef HARMFUL_LEAVES_ALARM
    alarm(2);
#endif
#ifdef HARMFUL_SETS_LOCALE
#ifdef _WIN32
    setlocale(LC_ALL, "");
#else
    setlocale(LC_ALL, "C.UTF-8");
#endif
#endif
#ifdef HARMFUL_SETS_ENVIRONMENT
#ifdef _WIN32
    SetEnvironmentVariableA("CHATTERWICK_FIXTURE_HARM", "set at load");
#else
    setenv("CHATTERWICK_FIXTURE_HARM", "set at load", 1);
#endif
#endif
#ifdef HARMFUL_CHANGES_UMASK
    umask(077);
#endif
#ifdef HARMFUL_SETS_ERROR_MODE
    SetErrorMode(0);
#endif
#ifdef HARMFUL_TAKES_STANDARD_OUTPUT
    /* the host's output taken into a pipe of its own */
#ifdef _WIN32
    {
        HANDLE read = NULL, write = NULL;
        if (CreatePipe(&read, &write, NULL, 0)) {
            SetStdHandle(STD_OUTPUT_HANDLE, write);
        }
    }
#else
    {
        int ends[2];
        if (pipe(ends) == 0) {
            dup2(ends[1], 1);
            close(ends[1]);
        }
    }
#endif
#endif
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    const BOOL result = soundLoad(directory, count);
    harmAtLoad();
    return result;
}

#ifndef AFTER_ANSWER
PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
#ifdef HARMFUL_LEAKS_HEAP
    {
        /* 64 KiB of the C runtime's heap, touched and never freed; chained
         * from a static, so that the compiler cannot drop the allocation. */
        static void* volatile newest = NULL;
        void** leaked = malloc(64 * 1024);
        if (leaked != NULL) {
            memset(leaked, 1, 64 * 1024);
            leaked[0] = newest;
            newest = leaked;
        }
    }
#endif
#ifdef HARMFUL_CACHES_HEAP
    {
        /* No harm: a cache of 16 KiB for each of the first 150 requests,
         * kept, and nothing more after them. */
        static void* cache[150];
        static size_t cached = 0;
        if (cached < sizeof cache / sizeof cache[0] &&
            (cache[cached] = malloc(16 * 1024)) != NULL) {
            memset(cache[cached++], 2, 16 * 1024);
        }
    }
#endif
    return soundRequest(block, count);
}
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
#if defined(HARMFUL_THREAD_CRASHES_AFTER_UNLOAD) || defined(HARMFUL_THREAD_LEFT_RUNNING) || \
    defined(HARMFUL_THREAD_ENDS_AFTER_UNLOAD)
    unloaded = 1;
#endif
    return soundUnload();
}
