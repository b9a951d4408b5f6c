#pragma once
// The test program's own operator new and delete: they count what is live
// and its peak, and can be told to fail at the N-th allocation from now, once
// or from then on. Everything in the process that allocates with new (the
// library compiled in, the C++ runtime) goes through them.

#include <cstddef>
#include <cstdint>

namespace chatterwick::robustness {

struct HeapFigures {
    std::int64_t liveBlocks = 0;
    std::int64_t liveBytes = 0;
    std::int64_t peakBytes = 0;     // since the last resetPeak
    std::uint64_t allocations = 0;  // ever made
};

HeapFigures heapFigures();

// Starts a new peak from what is live now.
void resetPeak();

enum class FailureMode { once, fromThenOn };

// The n-th allocation from now (1 is the next one) throws std::bad_alloc, and
// with fromThenOn every one after it too, until disarmFailure.
void armFailure(std::uint64_t n, FailureMode mode);

// Stops failing; says whether the armed failure was reached.
bool disarmFailure();

}  // namespace chatterwick::robustness
