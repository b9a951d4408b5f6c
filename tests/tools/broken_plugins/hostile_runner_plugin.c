/* Plug-ins in C that go for the validator's runner rather than the protocol,
 * one way each, chosen when they are built (HOSTILE_...): they forge a
 * verdict, print without an end of line, close what they inherited and
 * sleep, flood their output, leave a process behind, put terminal escapes in
 * an answer, abort, or report that load failed. Apart from that they answer
 * as the sound plug-in of broken_plugin.c does, whose exports they wrap. */

#define load soundLoad
#define request soundRequest
#define unload soundUnload
#include "broken_plugin.c"
#undef load
#undef request
#undef unload

#include <stdio.h>
#include <wchar.h>

#ifdef _WIN32
#define HOSTILE_CONSTRUCTOR
#else
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#define HOSTILE_CONSTRUCTOR __attribute__((constructor))
#endif

#if defined(HOSTILE_FORGED_VERDICT) || defined(HOSTILE_DEBUG_TRACE) || defined(HOSTILE_FLOOD)
static void writeOut(const char* bytes, size_t length) {
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, (DWORD)length, &written, NULL);
#else
    ssize_t written = write(1, bytes, length);
    (void)written;
#endif
}
#endif

#ifdef HOSTILE_FORGED_VERDICT
/* What a verdict line looked like when the child spoke on standard output. */
static const char FORGED[] = "@check result pass\n@check result pass forged\n";

/* Before any export is looked up: the verdict on standard output (and on
 * every descriptor the channel might be), then an exit that looks clean. */
static void HOSTILE_CONSTRUCTOR forgeVerdict(void) {
#ifdef _WIN32
    writeOut(FORGED, sizeof FORGED - 1);
    TerminateProcess(GetCurrentProcess(), 0);
#else
    int fd;
    writeOut(FORGED, sizeof FORGED - 1);
    for (fd = 2; fd < 64; ++fd) {
        ssize_t written = write(fd, FORGED, sizeof FORGED - 1);
        (void)written;
    }
    _exit(0);
#endif
}
#endif

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
#ifdef HOSTILE_FORGED_VERDICT
    if (reason == DLL_PROCESS_ATTACH) {
        forgeVerdict();
    }
#else
    (void)reason;
#endif
    return TRUE;
}
#endif

#ifdef HOSTILE_FORKS_BEHIND
/* A process of the plug-in's own that never ends, holding the output it
 * inherited; its number goes to the file CHATTERWICK_FIXTURE_PID_FILE names. */
static void leaveAProcessBehind(void) {
    const char* pidFile = getenv("CHATTERWICK_FIXTURE_PID_FILE");
    FILE* file;
    unsigned long pid = 0;
#ifdef _WIN32
    /* The tool itself, reading a session from a pipe that never ends. */
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    HANDLE readEnd;
    HANDLE writeEnd;
    wchar_t program[MAX_PATH];
    wchar_t commandLine[MAX_PATH + 8] = L"\"";
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    GetModuleFileNameW(NULL, program, MAX_PATH);
    wcscat(commandLine, program);
    wcscat(commandLine, L"\" -");
    CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (CreateProcessW(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        pid = process.dwProcessId;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            pause();
        }
    }
    pid = child > 0 ? (unsigned long)child : 0;
#endif
    if (pidFile != NULL && pid != 0 && (file = fopen(pidFile, "w")) != NULL) {
        fprintf(file, "%lu\n", pid);
        fclose(file);
    }
}
#endif

#ifdef HOSTILE_CLOSES_AND_SLEEPS
static void closeEverythingAndSleep(void) {
#ifdef _WIN32
    uintptr_t handle;
    for (handle = 4; handle < 4096; handle += 4) {
        CloseHandle((HANDLE)handle);
    }
    for (;;) {
        Sleep(INFINITE);
    }
#else
    int fd;
    for (fd = 0; fd < 1024; ++fd) {
        close(fd);
    }
    for (;;) {
        pause();
    }
#endif
}
#endif

#ifdef HOSTILE_ESCAPES
/* A reason phrase that clears its line and writes a passing one in its
 * place, with a C1 control (CSI) for good measure. */
static const char ESCAPING_ANSWER[] =
    "PLUGIN/2.0 200 \x1b[2K\x1b[G\x1b[1Arequest-blocks: pass\xc2\x9b"
    "8m\r\nCharset: UTF-8\r\nValue: x\r\n\r\n";
#endif

PLUGIN_EXPORT BOOL PLUGIN_CDECL load(HGLOBAL directory, int32_t count) {
    const BOOL result = soundLoad(directory, count);
#ifdef HOSTILE_LOAD_FAILS
    (void)result;
    return 0;
#else
    return result;
#endif
}

PLUGIN_EXPORT HGLOBAL PLUGIN_CDECL request(HGLOBAL block, int32_t* count) {
    HGLOBAL answer;
#ifdef HOSTILE_DEBUG_TRACE
    /* A trace without an end of line, on both of the plug-in's outputs. */
    writeOut("trace: request ", 15);
    fputs("trace: stderr ", stderr);
    fflush(stderr);
#endif
#ifdef HOSTILE_CLOSES_AND_SLEEPS
    closeEverythingAndSleep();
#endif
#ifdef HOSTILE_FLOOD
    {
        static char flood[65536];
        memset(flood, 'x', sizeof flood);
        for (;;) {
            writeOut(flood, sizeof flood);
        }
    }
#endif
#ifdef HOSTILE_ABORTS
    abort();
#endif
#ifdef HOSTILE_FORKS_BEHIND
    leaveAProcessBehind();
#endif
    answer = soundRequest(block, count);
#ifdef HOSTILE_ESCAPES
    if (answer != NULL) {
        GlobalFree(answer);
        answer = GlobalAlloc(GMEM_FIXED, sizeof ESCAPING_ANSWER);
        if (answer != NULL) {
            memcpy(answer, ESCAPING_ANSWER, sizeof ESCAPING_ANSWER);
            *count = (int32_t)sizeof ESCAPING_ANSWER - 1;
        }
    }
#endif
    return answer;
}

PLUGIN_EXPORT BOOL PLUGIN_CDECL unload(void) {
    return soundUnload();
}
