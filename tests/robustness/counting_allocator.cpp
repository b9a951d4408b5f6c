/*
 * Replaces the program's global new and delete with versions that count blocks and can fail on
 * demand. The operators at the end all go through allocate and release, which share one set of
 * figures and the armed failure. A test arms a failure, makes its call, then disarms to learn
 * whether the failure was reached. Nothing here locks, so the figures hold only while one thread
 * allocates at a time.
 */
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace chatterwick::robustness {
namespace {

// Plain statics: constant-initialised, so they work before any constructor
// runs and after every destructor.
HeapFigures figures;
std::uint64_t failAt = 0;  // allocation number; 0 when disarmed
bool failFromThenOn = false;
bool failureReached = false;

// Every block carries its size in front, so that delete can count it off.
constexpr std::size_t HEADER = alignof(std::max_align_t);

// Refused attempts are counted too, so the numbering goes on after a failure: with failAt at 13,
// attempt 13 fails in both modes, and 14 only with failFromThenOn.
bool shouldFail() {
    ++figures.allocations;
    if (failAt == 0 || figures.allocations < failAt) {
        return false;
    }
    if (figures.allocations == failAt || failFromThenOn) {
        failureReached = true;
        return true;
    }
    return false;
}

void* allocate(std::size_t size) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    // malloc, because new would come back into this function. The header is as wide as the
    // strictest basic alignment, so the pointer handed out stays as aligned as malloc's.
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (block == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    figures.liveBlocks += 1;
    // The size asked for, without the header.
    figures.liveBytes += static_cast<std::int64_t>(size);
    if (figures.liveBytes > figures.peakBytes) {
        figures.peakBytes = figures.liveBytes;
    }
    return block + HEADER;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - HEADER;
    figures.liveBlocks -= 1;
    // Read before free, which gives up the header as well.
    figures.liveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* const pointer = allocate(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

HeapFigures heapFigures() {
    return figures;
}

void resetPeak() {
    figures.peakBytes = figures.liveBytes;
}

void armFailure(std::uint64_t n, FailureMode mode) {
    // With 10 allocations made so far, n = 1 gives 11, the number that the next one gets.
    failAt = figures.allocations + n;
    failFromThenOn = mode == FailureMode::fromThenOn;
    failureReached = false;
}

bool disarmFailure() {
    failAt = 0;
    return failureReached;
}

}  // namespace chatterwick::robustness

// Over-aligned allocations are not used by the code under test; the aligned
// forms are left to the runtime.
void* operator new(std::size_t size) {
    return chatterwick::robustness::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return chatterwick::robustness::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return chatterwick::robustness::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return chatterwick::robustness::allocate(size);
}
void operator delete(void* pointer) noexcept {
    chatterwick::robustness::release(pointer);
}
void operator delete[](void* pointer) noexcept {
    chatterwick::robustness::release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    chatterwick::robustness::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    chatterwick::robustness::release(pointer);
}
// The nothrow forms run when a constructor throws after a nothrow new.
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    chatterwick::robustness::release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    chatterwick::robustness::release(pointer);
}
