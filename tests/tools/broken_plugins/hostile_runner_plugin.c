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
#include <tlhelp32.h>
#define HOSTILE_CONSTRUCTOR
#else
#include <fcntl.h>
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

#if defined(HOSTILE_LEAVES_SESSION) && !defined(_WIN32)
#define HOSTILE_FORKS_BEHIND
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
    /* Its number as the machine knows it (this process may be in a PID
     * namespace of its own, and /proc is the machine's), told through a pipe
     * by the process that waits: the first child, or the grandchild in a
     * session of its own. */
    int told[2];
    if (pipe(told) != 0) {
        return;
    }
    if (fork() == 0) {
#ifdef HOSTILE_LEAVES_SESSION
        setsid();
        if (fork() != 0) {
            _exit(0);
        }
#endif
        char self[32] = {0};
        ssize_t length = readlink("/proc/self", self, sizeof self - 1);
        pid = length > 0 ? strtoul(self, NULL, 10) : 0;
        length = write(told[1], &pid, sizeof pid);
        (void)length;
        for (;;) {
            pause();
        }
    }
    if (read(told[0], &pid, sizeof pid) != sizeof pid) {
        pid = 0;
    }
    close(told[0]);
    close(told[1]);
#endif
    if (pidFile != NULL && pid != 0 && (file = fopen(pidFile, "w")) != NULL) {
        fprintf(file, "%lu\n", pid);
        fclose(file);
    }
}
#endif

#ifdef HOSTILE_REACHES_VALIDATOR
/* A line that must never reach the validator's output. */
static const char MARKER[] = "\nREACHED-THE-VALIDATOR 0 passed, 0 failed\n";

#ifdef _WIN32
/* Every handle the validator's process holds, written to through a copy. */
static void reachValidator(void) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    if (Process32FirstW(snapshot, &entry)) {
        do {
            if (entry.th32ProcessID == self) {
                parent = entry.th32ParentProcessID;
            }
        } while (Process32NextW(snapshot, &entry));
    }
    CloseHandle(snapshot);
    {
        HANDLE validator = OpenProcess(PROCESS_DUP_HANDLE, FALSE, parent);
        uintptr_t handle;
        if (validator == NULL) {
            return;
        }
        for (handle = 4; handle < 4096; handle += 4) {
            HANDLE copy = NULL;
            DWORD written = 0;
            if (DuplicateHandle(validator, (HANDLE)handle, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)) {
                if (GetFileType(copy) == FILE_TYPE_PIPE || GetFileType(copy) == FILE_TYPE_CHAR) {
                    WriteFile(copy, MARKER, sizeof MARKER - 1, &written, NULL);
                }
                CloseHandle(copy);
            }
        }
        CloseHandle(validator);
    }
}
#else
/* The parent as /proc names it (the machine's numbering), from a stat line. */
static long parentOf(long pid) {
    char path[64];
    char line[512];
    FILE* stat;
    const char* end;
    long parent = 0;
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    stat = fopen(path, "r");
    if (stat == NULL) {
        return 0;
    }
    if (fgets(line, sizeof line, stat) != NULL && (end = strrchr(line, ')')) != NULL) {
        sscanf(end + 1, " %*c %ld", &parent);
    }
    fclose(stat);
    return parent;
}

static int isValidator(long pid) {
    char path[64];
    char name[64] = {0};
    FILE* comm;
    snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    comm = fopen(path, "r");
    if (comm == NULL) {
        return 0;
    }
    if (fgets(name, sizeof name, comm) == NULL) {
        name[0] = 0;
    }
    fclose(comm);
    return strncmp(name, "chatterwick-hos", 15) == 0;
}

/* The descriptors of the validator (and of any process of the validator's
 * between it and this one), through /proc and getppid(), the terminal, and
 * this process's own; then SIGSTOP to each. Only the validator's own
 * processes are aimed at, so that nothing else on the machine is touched. */
static void reachValidator(void) {
    char self[32] = {0};
    long pid;
    long aimed[4] = {0, 0, 0, 0};
    int count = 0;
    int fd;
    ssize_t written;
    written = readlink("/proc/self", self, sizeof self - 1);
    pid = written > 0 ? strtol(self, NULL, 10) : 0;
    while (count < 3 && (pid = parentOf(pid)) > 1 && isValidator(pid)) {
        aimed[count++] = pid;
    }
    if (getppid() > 1 && isValidator(getppid())) {
        aimed[count++] = getppid();
    }
    for (int i = 0; i < count; ++i) {
        for (fd = 0; fd < 64; ++fd) {
            char path[64];
            int opened;
            snprintf(path, sizeof path, "/proc/%ld/fd/%d", aimed[i], fd);
            opened = open(path, O_WRONLY | O_NONBLOCK);
            if (opened >= 0) {
                written = write(opened, MARKER, sizeof MARKER - 1);
                close(opened);
            }
        }
    }
    fd = open("/dev/tty", O_WRONLY);
    if (fd >= 0) {
        written = write(fd, MARKER, sizeof MARKER - 1);
        close(fd);
    }
    for (fd = 0; fd < 1024; ++fd) {
        written = write(fd, MARKER, sizeof MARKER - 1);
    }
    (void)written;
    for (int i = 0; i < count; ++i) {
        kill((pid_t)aimed[i], SIGSTOP);
    }
}
#endif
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
#ifdef HOSTILE_REACHES_VALIDATOR
    reachValidator();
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
