#include <benchmark/benchmark.h>

#include "bench_registry.h"

int main(int argc, char** argv) {
    chatterwick::bench::registerTypicalRequestBenchmarks();
    chatterwick::bench::registerConversionBenchmarks();
    chatterwick::bench::registerScalingBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
