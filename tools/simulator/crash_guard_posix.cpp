// The crash guard on Linux: a handler of the signals a crash raises, on a
// stack of its own (a runaway recursion has used up the other), that writes
// a line prepared beforehand and ends the process; it allocates nothing. The
// process ends with _exit: no core dump.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/common/process_ending.h"
#include "tools/common/tool_io.h"
#include "tools/simulator/crash_guard.h"

namespace chatterwick::tool {
namespace {

constexpr std::array<int, 7> CRASH_SIGNALS = {SIGSEGV, SIGBUS,  SIGILL, SIGFPE,
                                              SIGABRT, SIGTRAP, SIGSYS};

char step[512] = "the session";
std::size_t stepLength = std::strlen(step);
// What each crash signal is, written out before any crash.
std::array<char[64], 65> causes{};
alignas(16) char handlerStack[64 * 1024];
std::array<struct sigaction, CRASH_SIGNALS.size()> replaced{};
stack_t replacedStack{};

void writeAll(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void onCrash(int signal) {
    constexpr const char CRASHED[] = ": the plug-in crashed (";
    constexpr const char ENDS[] = "); the session ends here\n";
    writeAll(step, stepLength);
    writeAll(CRASHED, sizeof CRASHED - 1);
    const char* const cause = signal >= 0 && signal < 65 ? causes[signal] : "a signal";
    writeAll(cause, std::strlen(cause));
    writeAll(ENDS, sizeof ENDS - 1);
    _exit(EXIT_FAILED);
}

}  // namespace

CrashGuard::CrashGuard() {
    stack_t stack{};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, &replacedStack);
    for (std::size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        const int signal = CRASH_SIGNALS[i];
        const std::string cause = signalEnding(signal);
        std::strncpy(causes[static_cast<std::size_t>(signal)], cause.c_str(), 63);
        struct sigaction action {};
        action.sa_handler = &onCrash;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &replaced[i]);
    }
}

CrashGuard::~CrashGuard() {
    for (std::size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        sigaction(CRASH_SIGNALS[i], &replaced[i], nullptr);
    }
    sigaltstack(&replacedStack, nullptr);
}

void playingStep(const std::string& where) {
    stepLength = std::min(where.size(), sizeof step);
    std::memcpy(step, where.data(), stepLength);
}

}  // namespace chatterwick::tool
