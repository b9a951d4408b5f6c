/* Plug-ins in C that answer as the sound plug-in of broken_plugin.c does
 * (whose exports they wrap) but harm a host only in a long run or on a
 * host's thread, chosen when they are built (LONG_...): the heap grown by a
 * few bytes per request or per load, a crash at the 1,001st request, a
 * request of seconds now and then, a request that needs more stack than a
 * host's thread has. One harms no one (LONG_CACHE_HOLDS): a cache that fills
 * over the first requests and then holds. */

#define load soundLoad
#define request soundRequest
#define unload soundUnload
#include "broken_plugin.c"
#undef load
#undef request
#undef unload

#ifndef _WIN32
#include <time.h>
#endif

/* Every request of the process, over every load. */
static int served;

/* Chained from a static, so that the compiler cannot drop an allocation. */
static void* volatile newest = NULL;
__attribute__((unused)) static void keep(size_t bytes) {
    void** kept = malloc(bytes);
    if (kept != NULL) {
        memset(kept, 1, bytes);
        kept[0] = newest;
        newest = kept;
    }
}

#ifdef LONG_SLOW_EVERY_50TH
static void sleepMs(int ms) {
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
#endif
}
#endif

#ifdef LONG_DEEP_STACK
/* 1.5 MB of the stack, touched a page at a time from its far end. */
__attribute__((noinline)) static int deepStack(void) {
    volatile char room[1536 * 1024];
    for (size_t at = sizeof room; at > 0; at -= 4096) {
        room[at - 1] = (char)at;
    }
    return room[0] + room[sizeof room - 1];
}
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
#ifdef LONG_LEAKS_PER_LOAD
    keep(64); /* a settings copy made at every start, never freed */
#endif
    return soundLoad(directory, count);
}

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
    ++served;
#ifdef LONG_LEAKS_32_PER_REQUEST
    keep(32); /* each answer's copy, never freed */
#endif
#ifdef LONG_KEEPS_512_PER_REQUEST
    keep(512); /* a history of every request, never trimmed */
#endif
#ifdef LONG_CACHE_HOLDS
    if (served <= 600) {
        keep(512); /* a cache of the first answers, then held */
    }
#endif
#ifdef LONG_CRASH_AT_1001
    if (served == 1001) {
        *(volatile int*)(uintptr_t)(served - 1001) = 0;
    }
#endif
#ifdef LONG_SLOW_EVERY_50TH
    if (served % 50 == 0) {
        sleepMs(4500);
    }
#endif
#ifdef LONG_DEEP_STACK
    if (served == 1) {
        served += deepStack() & 0;
    }
#endif
    return soundRequest(block, count);
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
    return soundUnload();
}
