#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench_registry.h"

namespace {

// glibc serves a block of 128 KiB or more from fresh pages, and raises that
// threshold each time it frees such a block: whether a 4 MiB request's
// buffers come from fresh pages then depends on which benchmark ran before
// it, in the random order of the suite. Fresh pages cost the kernel's first
// touch (faulting and zeroing each page), not the library's work per byte.
// So every block comes from the heap, and the heap is never given back:
// each size is measured with the same allocator policy, warm after its first
// run. CHATTERWICK_BENCH_SYSTEM_MALLOC=1 keeps glibc's own policy instead.
void useOneAllocatorPolicy() {
#if defined(__GLIBC__)
    const char* const keepSystemPolicy = std::getenv("CHATTERWICK_BENCH_SYSTEM_MALLOC");
    if (keepSystemPolicy != nullptr && std::strcmp(keepSystemPolicy, "1") == 0) {
        return;
    }
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    useOneAllocatorPolicy();
    chatterwick::bench::registerTypicalRequestBenchmarks();
    chatterwick::bench::registerScalingBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
