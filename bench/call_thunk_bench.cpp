// What the validator's checking routine adds to each export call: a call of
// an empty export made directly, and through the routine with the judgement
// of what it found.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "tools/check/watch/call_thunk.h"

namespace {

extern "C" __attribute__((noinline)) std::uintptr_t emptyExport(std::uintptr_t first,
                                                                std::uintptr_t second) {
    benchmark::DoNotOptimize(first);
    return first + second;
}

void directCall(benchmark::State& state) {
    auto* volatile function = &emptyExport;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(1, 2));
    }
}
BENCHMARK(directCall);

void checkedCall(benchmark::State& state) {
    const auto function = reinterpret_cast<chatterwick::tool::ExportAddress>(&emptyExport);
    for (auto _ : state) {
        benchmark::DoNotOptimize(chatterwick::tool::checkedCall(function, 1, 2));
        benchmark::DoNotOptimize(chatterwick::tool::changedByLastCall());
    }
}
BENCHMARK(checkedCall);

}  // namespace

BENCHMARK_MAIN();
