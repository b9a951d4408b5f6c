// What the checking routine found around the last call, in words.

#include "tools/check/watch/call_thunk.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "tools/check/watch/call_thunk_layout.h"

namespace chatterwick::tool {

struct ThunkState {
    std::uintptr_t sent[8];
    std::uintptr_t returned[8];
    std::uintptr_t ownSp;
    std::uintptr_t spAtCall;
    std::uintptr_t spAfter;
    std::uintptr_t flags;
    std::uintptr_t cwBefore;
    std::uintptr_t cwAfter;
    std::uintptr_t mxcsrBefore;
    std::uintptr_t mxcsrAfter;
    std::uintptr_t ownCw;
    std::uintptr_t ownMxcsr;
    unsigned char xmmSent[THUNK_XMM_BYTES];
    unsigned char xmmReturned[THUNK_XMM_BYTES];
};

}  // namespace chatterwick::tool

extern "C" {
chatterwick::tool::ThunkState chatterwick_thunk_state;
#ifdef CHATTERWICK_NO_CALL_THUNK
// No routine for this processor: the call is made as it is, and nothing is
// seen to change.
std::uintptr_t chatterwick_checked_call(chatterwick::tool::ExportAddress function,
                                        std::uintptr_t first, std::uintptr_t second) {
    auto& state = chatterwick_thunk_state;
    std::memcpy(state.returned, state.sent, sizeof state.sent);
    std::memcpy(state.xmmReturned, state.xmmSent, sizeof state.xmmSent);
    return reinterpret_cast<std::uintptr_t (*)(std::uintptr_t, std::uintptr_t)>(function)(first,
                                                                                          second);
}
#else
std::uintptr_t chatterwick_checked_call(chatterwick::tool::ExportAddress function,
                                        std::uintptr_t first, std::uintptr_t second);
#endif
}

namespace chatterwick::tool {
namespace {

static_assert(THUNK_WORD == sizeof(std::uintptr_t));
static_assert(offsetof(ThunkState, returned) == THUNK_RETURNED * THUNK_WORD);
static_assert(offsetof(ThunkState, ownSp) == THUNK_OWN_SP * THUNK_WORD);
static_assert(offsetof(ThunkState, spAtCall) == THUNK_SP_AT_CALL * THUNK_WORD);
static_assert(offsetof(ThunkState, spAfter) == THUNK_SP_AFTER * THUNK_WORD);
static_assert(offsetof(ThunkState, flags) == THUNK_FLAGS * THUNK_WORD);
static_assert(offsetof(ThunkState, cwBefore) == THUNK_CW_BEFORE * THUNK_WORD);
static_assert(offsetof(ThunkState, cwAfter) == THUNK_CW_AFTER * THUNK_WORD);
static_assert(offsetof(ThunkState, mxcsrBefore) == THUNK_MXCSR_BEFORE * THUNK_WORD);
static_assert(offsetof(ThunkState, mxcsrAfter) == THUNK_MXCSR_AFTER * THUNK_WORD);
static_assert(offsetof(ThunkState, ownCw) == THUNK_OWN_CW * THUNK_WORD);
static_assert(offsetof(ThunkState, ownMxcsr) == THUNK_OWN_MXCSR * THUNK_WORD);
static_assert(offsetof(ThunkState, xmmSent) == THUNK_XMM_SENT * THUNK_WORD);
static_assert(offsetof(ThunkState, xmmReturned) == THUNK_XMM_SENT * THUNK_WORD + THUNK_XMM_BYTES);

// The callee-saved registers of the convention, in the order the routine
// sets them, and how many of xmm6 up it sets too.
#if defined(_WIN64)
constexpr const char* KEPT[] = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
constexpr int KEPT_XMM = 10;
#elif defined(__x86_64__)
constexpr const char* KEPT[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
constexpr int KEPT_XMM = 0;
#else
constexpr const char* KEPT[] = {"ebx", "esi", "edi", "ebp"};
constexpr int KEPT_XMM = 0;
#endif
constexpr int KEPT_COUNT = sizeof KEPT / sizeof KEPT[0];

constexpr std::uintptr_t DIRECTION_FLAG = 1u << 10;
// The x87 control word's masks, precision and rounding, and infinity bit.
constexpr std::uintptr_t CW_CONTROLS = 0x1f3f;
constexpr std::uintptr_t CW_MASKS = 0x3f;
// MXCSR's masks, rounding, flush-to-zero and denormals-are-zero; its low six
// bits are exception flags, which a call may leave set.
constexpr std::uintptr_t MXCSR_CONTROLS = 0xffc0;
constexpr std::uintptr_t MXCSR_MASKS = 0x1f80;

// The controls a host's thread runs with, which every export is called with
// and judged against: on Windows those a thread starts with (every
// exception masked, 53-bit precision, the usual compiler's programs keep
// it), elsewhere those a C program starts with (64-bit precision). This
// program's own start-up may set others (a C runtime's 0x037f on Windows).
#ifdef _WIN32
constexpr std::uintptr_t HOST_CW = 0x027f;
#else
constexpr std::uintptr_t HOST_CW = 0x037f;
#endif
constexpr std::uintptr_t HOST_MXCSR = 0x1f80;

bool called = false;
std::uintptr_t calls = 0;

std::string hex(std::uintptr_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// Each call sets other values, so that no value a plug-in could keep by
// chance is the one expected.
void setSentValues() {
    ++calls;
    for (int i = 0; i < 8; ++i) {
        chatterwick_thunk_state.sent[i] =
            static_cast<std::uintptr_t>(0x5ca1ab1e00000000ull >> (64 - THUNK_WORD * 8)) ^
            (calls << 4 | static_cast<std::uintptr_t>(i + 1));
        chatterwick_thunk_state.returned[i] = 0;
    }
    for (int i = 0; i < KEPT_XMM * 16; ++i) {
        chatterwick_thunk_state.xmmSent[i] = static_cast<unsigned char>(0xa5 ^ (calls + i));
    }
    chatterwick_thunk_state.spAtCall = chatterwick_thunk_state.spAfter = 0;
    chatterwick_thunk_state.cwBefore = HOST_CW;
    chatterwick_thunk_state.mxcsrBefore = HOST_MXCSR;
}

std::string fpChange(const char* what, std::uintptr_t before, std::uintptr_t after,
                     std::uintptr_t masks, int digits) {
    std::string effect = (after & masks & ~before) != 0   ? "floating-point exceptions masked"
                         : (before & masks & ~after) != 0 ? "floating-point exceptions unmasked"
                                                          : "precision or rounding changed";
    if ((before & masks & ~after) != 0) {
        effect += ": the caller's next division by zero or overflow traps";
    }
    return std::string("returned with ") + what + " changed (" + hex(before, digits) + " before, " +
           hex(after, digits) + " after: " + effect +
           "; the caller's floating-point controls must be kept)";
}

}  // namespace

std::uintptr_t checkedCall(ExportAddress function, std::uintptr_t first, std::uintptr_t second) {
    setSentValues();
    called = true;
    return chatterwick_checked_call(function, first, second);
}

std::optional<Finding> changedByLastCall() {
    if (!called) {
        return std::nullopt;
    }
    called = false;
    const ThunkState& state = chatterwick_thunk_state;
    std::string registers;
    for (int i = 0; i < KEPT_COUNT; ++i) {
        if (state.returned[i] != state.sent[i]) {
            registers += (registers.empty() ? "" : ", ") + std::string(KEPT[i]);
        }
    }
    for (int i = 0; i < KEPT_XMM; ++i) {
        if (std::memcmp(state.xmmSent + i * 16, state.xmmReturned + i * 16, 16) != 0) {
            registers += (registers.empty() ? "xmm" : ", xmm") + std::to_string(6 + i);
        }
    }
    if (!registers.empty()) {
        return Finding{Kind::callerRegisters, "returned with " + registers +
                                                  " changed (the caller's registers must be kept)"};
    }
    if (state.spAfter != state.spAtCall) {
        const auto moved = static_cast<long long>(state.spAfter - state.spAtCall);
        return Finding{
            Kind::stackPointer,
            "returned with the stack pointer moved by " + std::to_string(moved) +
                " bytes (the caller's stack must come back as it was: with cdecl the caller "
                "removes the arguments; is the export declared __stdcall?)"};
    }
    if ((state.flags & DIRECTION_FLAG) != 0) {
        return Finding{Kind::directionFlag,
                       "returned with the direction flag set (it must be clear on return: the "
                       "caller's next string copy would run backwards)"};
    }
    if ((state.cwBefore & CW_CONTROLS) != (state.cwAfter & CW_CONTROLS)) {
        return Finding{Kind::floatingPointControl,
                       fpChange("the x87 control word", state.cwBefore & 0xffff,
                                state.cwAfter & 0xffff, CW_MASKS, 4)};
    }
    if ((state.mxcsrBefore & MXCSR_CONTROLS) != (state.mxcsrAfter & MXCSR_CONTROLS)) {
        return Finding{Kind::floatingPointControl,
                       fpChange("MXCSR", state.mxcsrBefore & 0xffff, state.mxcsrAfter & 0xffff,
                                MXCSR_MASKS, 4)};
    }
    return std::nullopt;
}

}  // namespace chatterwick::tool
