#pragma once
// Each file of the suite registers its benchmarks from main, after the
// stand-in's code pages can build the request blocks.

namespace chatterwick::bench {

void registerTypicalRequestBenchmarks();
void registerScalingBenchmarks();

}  // namespace chatterwick::bench
