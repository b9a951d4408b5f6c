/* A PLUGIN/2.0 plug-in in C with one habit of sound plug-ins, chosen when it
 * is built (HABIT_...), for the validator's tests: none of them harms a host,
 * so each must pass the standard level. Reopening the standard streams onto
 * the null device (HABIT_REOPENS_OUTPUT) loses nothing of a windowed host's,
 * which has no console: a note of the validator's, and the simulator's
 * report must survive it. Without a habit it answers, in the
 * request's charset, 400 to a method other than GET and NOTIFY, 200 with a
 * Value to "version" (its Charset line naming UTF-8) and to its own ID
 * "greeting", and 204 to everything else. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define PLUGIN_EXPORT __declspec(dllexport)
#define PLUGIN_CDECL __cdecl
#else
#include <pthread.h>
#include <time.h>
/* The stand-in's kernel32, which the plug-in shares with its host. */
typedef void* HGLOBAL;
typedef int BOOL;
#define GMEM_FIXED 0
#define GMEM_MOVEABLE 2
#define GMEM_ZEROINIT 0x40
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, unsigned flags);
size_t GlobalSize(HGLOBAL block);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalHandle(const void* address);
unsigned GlobalFlags(HGLOBAL block);
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#define PLUGIN_CDECL
#endif

#if defined(HABIT_SLOW) || defined(HABIT_WORKER_THREAD) || defined(HABIT_THREAD_STOPS_IN_UNLOAD)
static void waitFor(unsigned milliseconds) {
#ifdef _WIN32
    Sleep(milliseconds);
#else
    struct timespec wait = {0, 0};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    nanosleep(&wait, NULL);
#endif
}
#endif

#ifdef HABIT_X87_AT_THREAD_START
/* As a language's own runtime does on every entry: the x87 control word set
 * to the one a thread of the platform starts with (on Windows 53-bit
 * precision, elsewhere what a C program starts with), which a host runs at. */
static void x87AtThreadStart(void) {
#ifdef _WIN32
    unsigned short control = 0x027f;
#else
    unsigned short control = 0x037f;
#endif
    __asm__ volatile("fldcw %0" : : "m"(control));
}
#else
#define x87AtThreadStart() ((void)0)
#endif

static const char* const NAMES[] = {"Shift_JIS", "ISO-2022-JP", "EUC-JP", "UTF-8"};

/* The charset a request names (letter case as the protocol ignores it). */
static const char* charsetOf(const char* text) {
    static const char* const LOWER[] = {"shift_jis", "iso-2022-jp", "euc-jp", "utf-8"};
    const char* line = strstr(text, "\nCharset: ");
    size_t c;
    if (line == NULL) {
        return NAMES[0];
    }
    line += 10;
    for (c = 0; c < 4; ++c) {
        size_t n = strlen(LOWER[c]), i = 0;
        while (i < n && (line[i] | 0x20) == (LOWER[c][i] | 0x20)) {
            ++i;
        }
        if (i == n && (line[n] == '\r' || line[n] == '\n')) {
            return NAMES[c];
        }
    }
    return NAMES[0];
}

static int loaded;
static char folder[1024];

#if defined(HABIT_WORKER_THREAD) || defined(HABIT_THREAD_STOPS_IN_UNLOAD)
/* A thread of its own that takes and frees blocks from load to unload,
 * stopped in unload and, for WORKER_THREAD, at a release without unload too;
 * THREAD_STOPS_IN_UNLOAD, the commonest, leaves it to the process's end when
 * the host ends without unload. */
static volatile int stopping;
static volatile int stopped;
static void churn(void) {
    while (!stopping) {
        char* block = GlobalAlloc(GMEM_FIXED, 100);
        if (block != NULL) {
            memset(block, 'w', 100);
            GlobalFree(block);
        }
        waitFor(1);
    }
    stopped = 1;
}
#ifdef _WIN32
static HANDLE worker;
static DWORD WINAPI workerMain(LPVOID unused) {
    (void)unused;
    churn();
    return 0;
}
static void startWorker(void) {
    stopping = 0;
    stopped = 0;
    worker = CreateThread(NULL, 0, workerMain, NULL, 0, NULL);
}
static void stopWorker(void) {
    stopping = 1;
    if (worker != NULL) {
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
        worker = NULL;
    }
}
#ifdef HABIT_WORKER_THREAD
/* Released without unload: the thread is told to end, and waited for by its
 * word (waiting for its end would wait on the loader, which holds this call).
 * When the process ends (reserved set) the system has ended it already. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH && reserved == NULL && worker != NULL) {
        stopping = 1;
        while (!stopped) {
            Sleep(1);
        }
        Sleep(20);
    }
    return TRUE;
}
#endif
#else
static pthread_t worker;
static int working;
static void* workerMain(void* unused) {
    (void)unused;
    churn();
    return NULL;
}
static void startWorker(void) {
    stopping = 0;
    working = pthread_create(&worker, NULL, workerMain, NULL) == 0;
}
static void stopWorker(void) {
    stopping = 1;
    if (working) {
        pthread_join(worker, NULL);
        working = 0;
    }
}
#ifdef HABIT_WORKER_THREAD
__attribute__((destructor)) static void stopAtDetach(void) {
    stopWorker();
}
#endif
#endif
#endif

#ifdef HABIT_OPENING_BLOCK
/* A block taken while the library is being opened, freed at the first unload. */
static HGLOBAL openingBlock;
#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        openingBlock = GlobalAlloc(GMEM_FIXED, 512);
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void takeOpeningBlock(void) {
    openingBlock = GlobalAlloc(GMEM_FIXED, 512);
}
#endif
#endif

#if defined(HABIT_WRITES_PUBLIC) || defined(HABIT_WRITES_TEMPORARY)
/* A line at the end of the file named in the folder. */
static void appendLoaded(const char* folder, const char* name) {
    char path[1024];
    FILE* file;
    if (folder != NULL && strlen(folder) + strlen(name) < sizeof path) {
        strcpy(path, folder);
        strcat(path, name);
        file = fopen(path, "a");
        if (file != NULL) {
            fputs("loaded\n", file);
            fclose(file);
        }
    }
}
#endif

#ifdef HABIT_FIRST_RUN
/* A state file beside itself: load fails the first time, when there is none. */
static int firstRun(void) {
    char path[1100];
    FILE* state;
    snprintf(path, sizeof path, "%sstate.dat", folder);
    state = fopen(path, "rb");
    if (state != NULL) {
        fclose(state);
        return 0;
    }
    state = fopen(path, "wb");
    if (state != NULL) {
        fputs("ran once\n", state);
        fclose(state);
    }
    /* and a trace in the current folder, as a debug habit */
    state = fopen("trace.log", "ab");
    if (state != NULL) {
        fputs("load\n", state);
        fclose(state);
    }
    return 1;
}
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    BOOL result = 1;
    x87AtThreadStart();
#ifdef HABIT_UNCALLED_CRASH
    if (directory == NULL) {
        *(volatile int*)NULL = 1; /* the host always gives its folder */
    }
#endif
    folder[0] = 0;
    if (directory != NULL) {
        size_t n = count > 0 ? (size_t)count : 0;
#ifdef HABIT_GLOBAL_SIZE
        if (GlobalSize(directory) < n) {
            n = GlobalSize(directory);
        }
#endif
        if (n < sizeof folder) {
            memcpy(folder, directory, n);
            folder[n] = 0;
        }
        GlobalFree(directory);
    }
#ifdef HABIT_FIRST_RUN
    result = firstRun() ? 0 : 1;
#endif
#ifdef HABIT_WRITES_PUBLIC
    {
        /* a line in the users' public folder (natively: the home folder) at each load */
#ifdef _WIN32
        const char* const public = getenv("PUBLIC");
#else
        const char* const public = getenv("HOME");
#endif
        appendLoaded(public, "/chatterwick-written-by-a-plugin.txt");
    }
#endif
#ifdef HABIT_WRITES_TEMPORARY
    {
        /* a file of its own in the temporary folder, where the system says */
#ifdef _WIN32
        char temporary[1024];
        const DWORD length = GetTempPathA(sizeof temporary, temporary);
        appendLoaded(length > 0 && length < sizeof temporary ? temporary : NULL,
                     "chatterwick-plugin-cache.tmp");
#else
        const char* const folder = getenv("TMPDIR");
        appendLoaded(folder != NULL ? folder : "/tmp", "/chatterwick-plugin-cache.tmp");
#endif
    }
#endif
#ifdef HABIT_REOPENS_OUTPUT
    /* its own debug output, away from the host's */
#ifdef _WIN32
    freopen("NUL", "w", stdout);
    freopen("NUL", "w", stderr);
#else
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
#endif
    printf("loaded\n");
#endif
#ifdef HABIT_SLOW
    waitFor(900);
#endif
#if defined(HABIT_WORKER_THREAD) || defined(HABIT_THREAD_STOPS_IN_UNLOAD)
    if (!loaded) {
        startWorker();
    }
#endif
    loaded = 1;
    return result;
}

/* The request's bytes as a C string, zero bytes made 0x01. */
static char* textOf(HGLOBAL block, int32_t count) {
    size_t n = count > 0 ? (size_t)count : 0, i;
    const char* bytes;
    char* text;
#ifdef HABIT_GLOBAL_SIZE
    if (GlobalSize(block) < n) {
        n = GlobalSize(block);
    }
#endif
#ifdef HABIT_LOCK_REQUEST
    bytes = GlobalLock(block);
    if (bytes == NULL) {
        n = 0;
    }
#else
    bytes = block;
#endif
    text = malloc(n + 1);
    if (text != NULL) {
        for (i = 0; i < n; ++i) {
            text[i] = bytes[i] == 0 ? 1 : bytes[i];
        }
        text[n] = 0;
    }
#ifdef HABIT_LOCK_REQUEST
    GlobalUnlock(block);
#endif
    return text;
}

static char answerText[256];

static void writeAnswer(const char* text) {
    const char* charset = charsetOf(text);
    const int version = strstr(text, "\nID: version\r") != NULL;
    const int greeting = strstr(text, "\nID: greeting\r") != NULL;
    const char* method = text;
    const char* status = "204 No Content";
    const char* space = strchr(text, ' ');
    if (space == NULL || strncmp(space, " PLUGIN/2.0", 11) != 0) {
        status = "400 Bad Request";
    } else if (!((space - method == 3 && strncmp(method, "GET", 3) == 0) ||
                 (space - method == 6 && strncmp(method, "NOTIFY", 6) == 0))) {
        status = "400 Bad Request";
    } else if (version || greeting) {
        status = "200 OK";
    }
#ifdef HABIT_NO_VERSION
    if (version) {
        status = "204 No Content";
    }
#endif
#ifdef HABIT_ASCII_AS_UTF8
    charset = "UTF-8"; /* its answers are plain ASCII: the same bytes in every charset */
#endif
    snprintf(answerText, sizeof answerText, "PLUGIN/2.0 %s\r\nCharset: %s\r\n", status,
#ifdef HABIT_VERSION_IN_REQUEST_CHARSET
             charset
#else
             version ? "UTF-8" : charset
#endif
    );
    if (strcmp(status, "200 OK") == 0) {
        char value[64];
#ifdef HABIT_RANDOM_ANSWER
        snprintf(value, sizeof value, "Value: %d\r\n", greeting ? rand() % 10 : 1);
#else
        snprintf(value, sizeof value, "Value: %s\r\n", greeting ? "hello" : "habit/1.0");
#endif
        strcat(answerText, value);
    }
    strcat(answerText, "\r\n");
}

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
    char* text;
    char* answer;
    size_t length;
    x87AtThreadStart();
#ifdef HABIT_UNCALLED_CRASH
    if (!loaded) {
        *(volatile int*)NULL = 1; /* the host asks only between load and unload */
    }
#endif
#ifdef HABIT_SLOW
    waitFor(20);
#endif
    text = textOf(block, *count);
    GlobalFree(block);
    writeAnswer(text != NULL ? text : "");
    free(text);
    length = strlen(answerText);
#ifdef HABIT_REALLOC_ANSWER
    /* a small block first, grown once the answer's length is known */
    answer = GlobalAlloc(GMEM_FIXED, 8);
    if (answer != NULL) {
        HGLOBAL grown = GlobalReAlloc(answer, length + 1, GMEM_MOVEABLE);
        if (grown == NULL) {
            GlobalFree(answer);
        }
        answer = grown;
    }
#elif defined(HABIT_LOCK_REQUEST)
    {
        /* a moveable block of its own for the work, then a fixed one to answer */
        HGLOBAL scratch = GlobalAlloc(GHND, length + 1);
        char* bytes = scratch != NULL ? GlobalLock(scratch) : NULL;
        if (bytes != NULL) {
            memcpy(bytes, answerText, length + 1);
            /* the platform's meaning, or this plug-in is lost */
            if (GlobalHandle(bytes) != scratch || (GlobalFlags(scratch) & 0xff) != 1) {
                *(volatile int*)NULL = 1;
            }
            GlobalUnlock(scratch);
        }
        GlobalFree(scratch);
        answer = GlobalAlloc(GMEM_FIXED, length + 1);
    }
#else
    answer = GlobalAlloc(GMEM_FIXED, length + 1);
#endif
    if (answer == NULL) {
        return NULL;
    }
    memcpy(answer, answerText, length + 1);
    *count = (int32_t)length;
    return answer;
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
    x87AtThreadStart();
#if defined(HABIT_WORKER_THREAD) || defined(HABIT_THREAD_STOPS_IN_UNLOAD)
    stopWorker();
#endif
#ifdef HABIT_OPENING_BLOCK
    if (openingBlock != NULL) {
        GlobalFree(openingBlock);
        openingBlock = NULL;
    }
#endif
    loaded = 0;
    return 1;
}
