#!/usr/bin/env bash
# Builds the native-release preset, runs the benchmark suite and the peak-memory
# runs, and prints the ratios measured in this one run.
#
#   bench/run.sh [benchmark options, e.g. --benchmark_filter=request/]
#
# CHATTERWICK_BENCH_BUILD_DIR overrides the build tree (build/native-release).
# Results stay in <build tree>/bench-results: bench.json, bench.txt, peak_memory.jsonl.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CHATTERWICK_BENCH_BUILD_DIR:-$root/build/native-release}
results=$build/bench-results
peak_request_bytes=$((16 * 1024 * 1024))

cd "$root"
cmake --preset native-release -B "$build" -DCHATTERWICK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target chatterwick chatterwick_bench chatterwick_peak_memory >/dev/null

mkdir -p "$results"
echo "bench: running the suite (a few minutes); progress in $results/bench.txt" >&2
# Five short runs of each, in random order across the suite, their medians
# compared: a ratio then does not depend on what else the machine was doing
# while one of its two benchmarks ran.
"$build/bin/chatterwick_bench" --benchmark_repetitions=5 --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/bench.json" \
    --benchmark_out_format=json "$@" >"$results/bench.txt" 2>&1

: >"$results/peak_memory.jsonl"
for run in "paths Shift_JIS" "paths UTF-8" "longline Shift_JIS" "talk UTF-8"; do
    # shellcheck disable=SC2086 # shape and charset as two words
    "$build/bin/chatterwick_peak_memory" $run "$peak_request_bytes" >>"$results/peak_memory.jsonl"
done

python3 "$root/bench/ratio_table.py" "$results/bench.json" "$results/peak_memory.jsonl"

# The conversions are the stand-in's own tables: neither library may reach iconv.
if nm -D --undefined-only "$build"/lib/libchatterwick*.so | grep -q iconv; then
    echo "iconv: CALLED by the plug-in or the stand-in" && exit 1
fi
echo "iconv: not linked by the plug-in or the stand-in"
