/* A PLUGIN/2.0 plug-in in C that keeps the contract but for one fault, chosen
 * when it is built (BROKEN_...), for the validator's tests. Without a fault
 * it answers, in the request's charset, 500 to a request line without the
 * protocol, 400 to a method other than GET and NOTIFY, 200 with a Value to
 * "version" (whose Charset line names UTF-8, as the protocol's version answer
 * does), 200 with the Value "日本" to its own ID "greeting" and 204 to
 * everything else. BROKEN_MINIMAL answers 204 to everything but "version". */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define PLUGIN_EXPORT __declspec(dllexport)
#define PLUGIN_CDECL __cdecl
#define WINAPI_CALL WINAPI
#else
/* The stand-in's kernel32, which the plug-in shares with its host. */
typedef void* HGLOBAL;
typedef int BOOL;
#define GMEM_FIXED 0
#define GMEM_ZEROINIT 0x40
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#define PLUGIN_CDECL
#define WINAPI_CALL
#endif

static const char* const CHARSETS[] = {"shift_jis", "iso-2022-jp", "euc-jp", "utf-8"};
static const char* const NAMES[] = {"Shift_JIS", "ISO-2022-JP", "EUC-JP", "UTF-8"};

/* The block as a C string, zero bytes made 0x01, letters lowered or not. */
static char* textOf(const char* bytes, int32_t count, int lowered) {
    char* text = malloc((size_t)(count > 0 ? count : 0) + 1);
    int32_t i;
    if (text == NULL) {
        return NULL;
    }
    for (i = 0; i < count; ++i) {
        char byte = bytes[i];
        if (lowered && byte >= 'A' && byte <= 'Z') {
            byte = (char)(byte - 'A' + 'a');
        }
        text[i] = byte == 0 ? 1 : byte;
    }
    text[count > 0 ? count : 0] = 0;
    return text;
}

/* The charset a request names, as the protocol finds it. */
static const char* charsetOf(const char* bytes, int32_t count) {
    char* lowered = textOf(bytes, count, 1);
    size_t c;
    const char* name = NAMES[0];
    if (lowered == NULL) {
        return name;
    }
    for (c = 0; c < 4; ++c) {
        char marker[32] = "\ncharset: ";
        strcat(marker, CHARSETS[c]);
        if (strstr(lowered, marker) != NULL) {
            name = NAMES[c];
            break;
        }
    }
    free(lowered);
    return name;
}

enum Answer { PLAIN, VERSION, GREETING };

/* The status line's code and phrase for the request, and what follows it. */
static const char* statusOf(const char* bytes, int32_t count, enum Answer* answer) {
    char* text = textOf(bytes, count, 0);
    const char* status = "204 No Content";
    size_t lineEnd;
    char* protocol;
    *answer = PLAIN;
    if (text == NULL) {
        return "500 Internal Server Error";
    }
    lineEnd = strcspn(text, "\r\n");
    protocol = strstr(text, " PLUGIN/2.0");
#if defined(BROKEN_MINIMAL)
    (void)lineEnd;
    (void)protocol;
    if (strstr(text, "\nID: version\r") != NULL) {
        status = "200 OK";
        *answer = VERSION;
    }
#else
    if (protocol == NULL || (size_t)(protocol - text) > lineEnd) {
        status = "500 Internal Server Error";
    } else if (!((protocol - text == 3 && strncmp(text, "GET", 3) == 0) ||
                 (protocol - text == 6 && strncmp(text, "NOTIFY", 6) == 0))) {
        status = "400 Bad Request";
    } else if (strstr(text, "\nID: version\r") != NULL) {
        status = "200 OK";
        *answer = VERSION;
    } else if (strstr(text, "\nID: greeting\r") != NULL) {
        status = "200 OK";
        *answer = GREETING;
    }
#endif
#if defined(BROKEN_OWN_ID_CRASH)
    if (strncmp(text, "GET ", 4) == 0 && strstr(text, "\nID: count\r") != NULL) {
        *(volatile int*)NULL = 1;
    }
#endif
/* Events of its own that it reads without looking: a Sender line, a
 * reference, a second reference; their IDs stand in the library only as the
 * texts it compares with. */
#if defined(BROKEN_OWN_EVENT_NO_SENDER)
    if (strstr(text, "\nID: OnFixtureSent\r") != NULL && strstr(text, "\nSender: ") == NULL) {
        *(volatile int*)NULL = 1;
    }
#endif
#if defined(BROKEN_OWN_EVENT_NO_REFERENCE)
    if (strstr(text, "\nID: OnFixtureReferenced\r") != NULL &&
        strstr(text, "\nReference0: ") == NULL) {
        *(volatile int*)NULL = 1;
    }
#endif
#if defined(BROKEN_OWN_EVENT_ONE_REFERENCE)
    if (strstr(text, "\nID: OnFixturePair\r") != NULL && strstr(text, "\nReference0: ") != NULL &&
        strstr(text, "\nReference1: ") == NULL) {
        *(volatile int*)NULL = 1;
    }
#endif
#if defined(BROKEN_OWN_EVENT_HANG)
    while (strstr(text, "\nID: OnFixtureWait\r") != NULL) {
        *(volatile char*)text = *text;
    }
#endif
#if defined(BROKEN_TWO_CRASHES)
    /* a crash on its own event, and another on a request of more than 1 MB */
    if (strstr(text, "\nID: count\r") != NULL || strlen(text) > (1u << 20)) {
        *(volatile int*)NULL = 1;
    }
#endif
#if defined(BROKEN_OWN_ID_299)
    if (strstr(text, "\nID: count\r") != NULL) {
        status = "299 Unknown Error";
    }
#endif
    free(text);
    return status;
}

/* "日本" in each charset, by index into NAMES. */
static const char* const GREETINGS[] = {"\x93\xfa\x96\x7b", "\x1b$BF|K\\\x1b(B", "\xc6\xfc\xcb\xdc",
                                        "\xe6\x97\xa5\xe6\x9c\xac"};

static size_t charsetIndexOf(const char* name) {
    size_t c = 0;
    while (c < 3 && strcmp(NAMES[c], name) != 0) {
        ++c;
    }
    return c;
}

static char answerText[160];
#ifdef BROKEN_STATIC_ANSWER
static char staticAnswer[160];
#endif
#ifdef BROKEN_READ_FREED_REQUEST
static volatile const char* previousBlock;
#endif
#ifdef BROKEN_KEPT_UNTIL_DETACH
/* One block the plug-in keeps from its first load until process detach. */
static HGLOBAL kept;
#endif
static int requests;
#ifdef BROKEN_READ_PAST_COUNT
volatile size_t lengthSeen;
#endif

#ifdef BROKEN_PROC_ADDRESS_LEAK
typedef HGLOBAL(WINAPI_CALL* AllocateFunction)(unsigned, size_t);
/* GlobalAlloc as a plug-in finds it at run time. */
static AllocateFunction allocateFunction(void) {
    AllocateFunction allocate;
#ifdef _WIN32
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GlobalAlloc");
    memcpy(&allocate, &found, sizeof allocate);
#else
    allocate = GlobalAlloc;
#endif
    return allocate;
}
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    (void)count;
#ifdef BROKEN_HANG_IN_LOAD
    for (;;) {
        *(volatile int32_t*)&count = count;
    }
#endif
#ifndef BROKEN_LOAD_BLOCK_KEPT
    GlobalFree(directory);
#else
    (void)directory;
#endif
#ifdef BROKEN_KEPT_UNTIL_DETACH
    if (kept == NULL) {
        kept = GlobalAlloc(GMEM_FIXED, 256);
    }
#endif
#ifdef BROKEN_LEAK_PER_LOAD
    GlobalAlloc(GMEM_FIXED, 1024);
#endif
    return 1;
}

#ifdef BROKEN_NO_ID_OVERFLOW
/* Looks for the ID ever deeper in the stack when there is none. */
static size_t idDepth(const char* bytes, size_t count, size_t at) {
    volatile char frame[256];
    frame[at % sizeof frame] = bytes[at % (count + 1)];
    if (at + 4 < count && memcmp(bytes + at, "ID: ", 4) == 0) {
        return at;
    }
    return idDepth(bytes, count, at + 1 < count ? at + 1 : at) + (size_t)frame[0];
}
#endif

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
    size_t length;
    char* answer;
    ++requests;
#ifdef BROKEN_NO_ID_OVERFLOW
    if (*count > 0) {
        (void)idDepth((const char*)block, (size_t)*count, 0);
    }
#endif
#ifdef BROKEN_LEAK_PER_REQUEST
    GlobalAlloc(GMEM_FIXED, 64); /* a block per request, kept for ever */
#endif
#ifdef BROKEN_CRASH
    *(volatile int*)NULL = 1;
#endif
#ifdef BROKEN_HANG
    for (;;) {
        *(volatile int32_t*)count = *count;
    }
#endif
#ifdef BROKEN_READ_PAST_COUNT
    /* As a plug-in that takes the block for a C string does. */
    lengthSeen = strlen((const char*)block);
#endif
#ifdef BROKEN_READ_FREED_REQUEST
    if (previousBlock != NULL) {
        (void)previousBlock[0];
    }
    previousBlock = block;
#endif
#ifdef BROKEN_PROC_ADDRESS_LEAK
    allocateFunction()(GMEM_FIXED, 64 * 1024);
#endif
    {
        enum Answer kind = PLAIN;
        const char* status = statusOf(block, *count, &kind);
        const char* charset = charsetOf(block, *count);
        strcpy(answerText, "PLUGIN/2.0 ");
#ifdef BROKEN_STATUS_LINE
        /* The code and its blank, then a reason that is no phrase of it. */
        memcpy(answerText + strlen(answerText), status, 4);
        answerText[15] = 0;
        strcat(answerText, "Nothing");
#else
        strcat(answerText, status);
#endif
        strcat(answerText, "\r\nCharset: ");
        strcat(answerText, kind == VERSION ? "UTF-8" : charset);
        if (kind == VERSION) {
            strcat(answerText, "\r\nValue:broken/1.0");
        } else if (kind == GREETING) {
            size_t index = charsetIndexOf(charset);
#ifdef BROKEN_UTF8_AS_SHIFT_JIS
            /* UTF-8 under a Shift_JIS Charset line; the bytes happen to be Shift_JIS too. */
            if (index == 0) {
                index = 3;
            }
#endif
            strcat(answerText, "\r\nValue: ");
            strcat(answerText, GREETINGS[index]);
        }
        strcat(answerText, "\r\n\r\n");
    }
#ifndef BROKEN_REQUEST_BLOCK_KEPT
    GlobalFree(block);
#endif
#ifdef BROKEN_DOUBLE_FREE
    GlobalFree(block);
#endif
#ifdef BROKEN_DOUBLE_FREE_LATE
    if (requests == 250) {
        GlobalFree(block);
    }
#endif
    length = strlen(answerText);
#if defined(BROKEN_MALLOC_ANSWER)
    answer = malloc(length + 1);
#elif defined(BROKEN_STATIC_ANSWER)
    answer = staticAnswer;
#elif defined(BROKEN_NO_ZERO)
    answer = GlobalAlloc(GMEM_FIXED, length);
#elif defined(BROKEN_ZEROINIT)
    answer = GlobalAlloc(GPTR, length + 1);
#else
    answer = GlobalAlloc(GMEM_FIXED, length + 1);
#endif
    if (answer == NULL) {
        return NULL;
    }
#if defined(BROKEN_NO_ZERO) || defined(BROKEN_ZEROINIT)
    memcpy(answer, answerText, length); /* ZEROINIT: the zero is the block's own */
#elif defined(BROKEN_WRITE_PAST_ANSWER)
    memcpy(answer, answerText, length + 1);
    answer[length + 1] = 0; /* one byte past the block */
#else
    memcpy(answer, answerText, length + 1);
#endif
#if defined(BROKEN_COUNT_TOO_LONG)
    *count = (int32_t)length + 8;
#elif defined(BROKEN_COUNT_TOO_SHORT)
    *count = (int32_t)length - 4;
#elif !defined(BROKEN_COUNT_UNSET)
    *count = (int32_t)length;
#endif
    return answer;
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
#ifdef BROKEN_UNLOAD_RESULT
    return 0;
#else
    return 1;
#endif
}

#ifdef BROKEN_KEPT_UNTIL_DETACH
/* The kept block goes at process detach. */
#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH && kept != NULL) {
        GlobalFree(kept);
    }
    return TRUE;
}
#else
__attribute__((destructor)) static void freeKept(void) {
    if (kept != NULL) {
        GlobalFree(kept);
    }
}
#endif
#endif
