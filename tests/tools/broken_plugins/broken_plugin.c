/* A PLUGIN/2.0 plug-in in C that keeps the contract but for one fault, chosen
 * when it is built (BROKEN_...), for the validator's tests. Without a fault
 * it answers every request "204 No Content" in the request's charset. */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define PLUGIN_EXPORT __declspec(dllexport)
#define PLUGIN_CDECL __cdecl
#else
/* The stand-in's kernel32, which the plug-in shares with its host. */
typedef void* HGLOBAL;
typedef int BOOL;
#define GMEM_FIXED 0
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#define PLUGIN_CDECL
#endif

static const char* const CHARSETS[] = {"shift_jis", "iso-2022-jp", "euc-jp", "utf-8"};
static const char* const NAMES[] = {"Shift_JIS", "ISO-2022-JP", "EUC-JP", "UTF-8"};

/* The charset a request names, as the protocol finds it. */
static const char* charsetOf(const char* bytes, int32_t count) {
    char* lowered = malloc((size_t)count + 1);
    int32_t i;
    size_t c;
    const char* name = NAMES[0];
    if (lowered == NULL) {
        return name;
    }
    for (i = 0; i < count; ++i) {
        char byte = bytes[i];
        lowered[i] = (char)(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : (byte == 0 ? 1 : byte));
    }
    lowered[count] = 0;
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

static char answerText[128];
#ifdef BROKEN_STATIC_ANSWER
static char staticAnswer[128];
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    (void)count;
#ifndef BROKEN_LOAD_BLOCK_KEPT
    GlobalFree(directory);
#else
    (void)directory;
#endif
    return 1;
}

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
    size_t length;
    char* answer;
#ifdef BROKEN_CRASH
    *(volatile int*)NULL = 1;
#endif
#ifdef BROKEN_HANG
    for (;;) {
        *(volatile int32_t*)count = *count;
    }
#endif
    strcpy(answerText, "PLUGIN/2.0 204 No Content\r\nCharset: ");
#ifdef BROKEN_STATUS_LINE
    strcpy(answerText, "PLUGIN/2.0 204 Nothing\r\nCharset: ");
#endif
    strcat(answerText, charsetOf(block, *count));
    strcat(answerText, "\r\n\r\n");
#ifndef BROKEN_REQUEST_BLOCK_KEPT
    GlobalFree(block);
#endif
#ifdef BROKEN_DOUBLE_FREE
    GlobalFree(block);
#endif
    length = strlen(answerText);
#if defined(BROKEN_MALLOC_ANSWER)
    answer = malloc(length + 1);
#elif defined(BROKEN_STATIC_ANSWER)
    answer = staticAnswer;
#elif defined(BROKEN_NO_ZERO)
    answer = GlobalAlloc(GMEM_FIXED, length);
#else
    answer = GlobalAlloc(GMEM_FIXED, length + 1);
#endif
    if (answer == NULL) {
        return NULL;
    }
#ifdef BROKEN_NO_ZERO
    memcpy(answer, answerText, length);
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
