/* A PLUGIN/2.0 plug-in in C that keeps the contract but for one fault, chosen
 * when it is built (BROKEN_...), for the validator's tests. Without a fault
 * it answers, in the request's charset, 500 to a request line without the
 * protocol, 400 to a method other than GET and NOTIFY, 200 with a Value to
 * "version" and 204 to everything else. */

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

/* The status line's code and phrase for the request, and whether it asks for the version. */
static const char* statusOf(const char* bytes, int32_t count, int* version) {
    char* text = textOf(bytes, count, 0);
    const char* status = "204 No Content";
    size_t lineEnd;
    char* protocol;
    *version = 0;
    if (text == NULL) {
        return "500 Internal Server Error";
    }
    lineEnd = strcspn(text, "\r\n");
    protocol = strstr(text, " PLUGIN/2.0");
    if (protocol == NULL || (size_t)(protocol - text) > lineEnd) {
        status = "500 Internal Server Error";
    } else if (!((protocol - text == 3 && strncmp(text, "GET", 3) == 0) ||
                 (protocol - text == 6 && strncmp(text, "NOTIFY", 6) == 0))) {
        status = "400 Bad Request";
    } else if (strstr(text, "\nID: version\r") != NULL) {
        status = "200 OK";
        *version = 1;
    }
    free(text);
    return status;
}

static char answerText[160];
#ifdef BROKEN_STATIC_ANSWER
static char staticAnswer[160];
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
    {
        int version = 0;
        const char* status = statusOf(block, *count, &version);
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
        strcat(answerText, charsetOf(block, *count));
        strcat(answerText, version ? "\r\nValue: broken/1.0\r\n\r\n" : "\r\n\r\n");
    }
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
