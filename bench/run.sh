#!/usr/bin/env bash
# Builds the native-release preset, runs the benchmark suite and the peak-memory
# runs, and prints the ratios measured in this one run. Then, when Wine and
# mingw-w64 are installed, builds the i686 DLL and times it under Wine through
# its exports, beside the platform calls of the same requests.
#
#   bench/run.sh [benchmark options, e.g. --benchmark_filter=request/]
#
# CHATTERWICK_BENCH_BUILD_DIR overrides the native build tree
# (build/native-release), CHATTERWICK_BENCH_DLL_BUILD_DIR the DLL's
# (build/mingw-i686-bench); CHATTERWICK_BENCH_SUITES="native" or "dll" runs
# only that part. Results stay in <build tree>/bench-results: bench.json,
# bench.txt and peak_memory.jsonl in the native tree, dll_bench.txt in the DLL's.
#
# The DLL's part runs with the program and the Wine server on one CPU
# (CHATTERWICK_BENCH_CPU, the last one by default): each send to a window is a
# round trip through the server, which costs some microseconds when both
# share a CPU and tens of them, varying, when they float.
# CHATTERWICK_BENCH_BEFORE_DLL names another build of chatterwick.dll (one
# of an earlier commit, say) timed in the same rounds beside the same floor.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CHATTERWICK_BENCH_BUILD_DIR:-$root/build/native-release}
dll_build=${CHATTERWICK_BENCH_DLL_BUILD_DIR:-$root/build/mingw-i686-bench}
suites=${CHATTERWICK_BENCH_SUITES:-native dll}
results=$build/bench-results
peak_request_bytes=$((16 * 1024 * 1024))

cd "$root"

run_native_suite() {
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

    # A benchmark error fails the run, but only after the DLL's part.
    python3 "$root/bench/ratio_table.py" "$results/bench.json" "$results/peak_memory.jsonl" ||
        status=$?

    # The conversions are the stand-in's own tables: neither library may reach iconv.
    if nm -D --undefined-only "$build"/lib/libchatterwick*.so | grep -q iconv; then
        echo "iconv: CALLED by the plug-in or the stand-in" && exit 1
    fi
    echo "iconv: not linked by the plug-in or the stand-in"
}

# A Unix path as the Windows program under Wine reads it (drive Z: is /).
winepath_of() {
    echo "Z:${1//\//\\}"
}

# The release DLL as the host loads it, in a tree of its own without the tests.
run_dll_suite() {
    if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
        echo "dll bench: skipped (needs Wine and mingw-w64, which scripts/setup.sh installs)"
        return 0
    fi
    cmake --preset mingw-i686 -B "$dll_build" -DCHATTERWICK_BUILD_TESTS=OFF \
        -DCHATTERWICK_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$dll_build" --target chatterwick chatterwick_dll_bench >/dev/null
    mkdir -p "$dll_build/bench-results"
    local before=()
    if [ -n "${CHATTERWICK_BENCH_BEFORE_DLL:-}" ]; then
        cp "$CHATTERWICK_BENCH_BEFORE_DLL" "$dll_build/bin/chatterwick_before.dll"
        before=(--before "$(winepath_of "$dll_build/bin/chatterwick_before.dll")")
    fi
    local cpu=${CHATTERWICK_BENCH_CPU:-$(($(nproc) - 1))}
    local prefix=$dll_build/wine-prefix
    # The prefix made (once) and its server gone, then a server started on the
    # CPU, kept a while so that the program meets it there.
    bash "$root/scripts/wine-run.sh" "$dll_build/bin/chatterwick_dll_bench.exe" --filter none \
        >/dev/null
    WINEPREFIX=$prefix wineserver -w || true # fails when none runs
    WINEPREFIX=$prefix taskset -c "$cpu" wineserver -p5
    echo "bench: timing the DLL under Wine on CPU $cpu (a minute or two)" >&2
    taskset -c "$cpu" bash "$root/scripts/wine-run.sh" "$dll_build/bin/chatterwick_dll_bench.exe" \
        "${before[@]}" | tee "$dll_build/bench-results/dll_bench.txt"
}

status=0
if [[ " $suites " == *" native "* ]]; then
    run_native_suite "$@"
fi
if [[ " $suites " == *" dll "* ]]; then
    run_dll_suite
fi
exit "$status"
