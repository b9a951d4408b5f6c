// The plug-in DLL's stack protector: the guard value that GCC's
// -fstack-protector code checks before a function returns, and what happens
// when it finds it overwritten. GCC's own library for this (libssp) seeds the
// guard through ADVAPI32; this one, linked into each plug-in DLL in its stead,
// needs only KERNEL32, so the DLL imports nothing beyond the system's three.

#include <cstdint>

#include "platform/win32_api.h"

namespace {

// The exit code Windows gives a process ended on a broken stack cookie.
constexpr UINT STACK_OVERRUN_EXIT_CODE = 0xC0000409;

// The value the guard has until it is seeded, and what is mixed into the
// seed, so that the guard is never this or zero.
constexpr std::uintptr_t UNSEEDED = static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ULL);

}  // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = UNSEEDED;

// A function's stack was overwritten past its arrays: the return address can
// no longer be trusted, so the process ends here, as it does for the
// platform's own stack cookies, rather than return into whatever was written.
[[noreturn]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), STACK_OVERRUN_EXIT_CODE);
    __builtin_trap();
}

}  // extern "C"

namespace {

// Seeds the guard before any other static constructor of the DLL runs; only
// the runtime's startup code, which checks no guard, is on the stack then.
// The seed mixes what differs between processes and runs: the time, the
// counters, the process and thread numbers and a stack address (which
// address-space layout randomisation moves).
__attribute__((constructor(101), no_stack_protector)) void seedStackGuard() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uint64_t seed = (std::uint64_t{now.dwHighDateTime} << 32) ^ now.dwLowDateTime;
    seed ^= static_cast<std::uint64_t>(counter.QuadPart);
    seed ^= (std::uint64_t{GetCurrentProcessId()} << 32) ^ GetCurrentThreadId();
    seed ^= std::uint64_t{GetTickCount()} << 16;
    seed ^= reinterpret_cast<std::uintptr_t>(&now);
    const std::uintptr_t guard = static_cast<std::uintptr_t>(seed ^ (seed >> 32)) ^ UNSEEDED;
    __stack_chk_guard = guard != 0 ? guard : UNSEEDED;
}

}  // namespace
