// The memory watch on the stand-in: its global memory functions hand every
// call of the process to the replacements; pages come from mmap,
// and access faults are seen by a handler of SIGSEGV and SIGBUS that passes
// each on to the one before it.

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/peer_api.h"
#include "tools/check/watch/memory_watch_platform.h"

namespace chatterwick::tool {
namespace {

void (*observer)(const void*, int) = nullptr;
struct sigaction previousSegv {};
struct sigaction previousBus {};

// Tells the observer, puts the earlier handlers back and returns: the access
// faults again and ends the process as it would have without the watch.
void onFault(int /*signal*/, siginfo_t* info, void* context) {
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    int isWrite = -1;
#if defined(__x86_64__) || defined(__i386__)
    isWrite = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
#else
    (void)context;
#endif
    if (observer != nullptr) {
        observer(info->si_addr, isWrite);
    }
}

}  // namespace

// The stand-in's functions serve every caller of the process, so they are
// taken before the library is opened; its initialisers' blocks are known.
void redirectBeforeOpening(RealMemoryFunctions& real) {
    if (real.globalAlloc != nullptr) {
        return;  // a library opened again: the replacements are in place already
    }
    real = platform::replaceGlobalMemory(
        {&watchedGlobalAlloc, &watchedGlobalFree, &watchedGlobalReAlloc, &watchedGlobalSize,
         &watchedGlobalLock, &watchedGlobalUnlock, &watchedGlobalHandle, &watchedGlobalFlags});
}

Redirection redirectGlobalMemory(const hostkit::PluginLibrary& /*library*/,
                                 RealMemoryFunctions& real) {
    redirectBeforeOpening(real);
    return {};
}

// The stand-in keeps a table of its blocks and answers for any handle.
bool platformKnowsBlock(const RealMemoryFunctions& real, HGLOBAL block) {
    return real.globalFlags(block) != GMEM_INVALID_HANDLE;
}

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

char* reservePages(std::size_t bytes) {
    void* const at =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return at == MAP_FAILED ? nullptr : static_cast<char*>(at);
}

bool allowPages(char* at, std::size_t bytes) {
    return mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

void forbidPages(char* at, std::size_t bytes) {
    // Fresh inaccessible pages in place of the old ones, whose memory goes back.
    mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void observeAccessFaults(void (*observe)(const void* address, int isWrite)) {
    if (observer != nullptr) {
        observer = observe;
        return;
    }
    observer = observe;
    struct sigaction action {};
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
}

}  // namespace chatterwick::tool
