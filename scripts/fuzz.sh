#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset (clang, ASan, UBSan) and
# runs each of them from its seed corpus.
#
#   bash scripts/fuzz.sh                 short run: about 60 s per target (the test command's)
#   bash scripts/fuzz.sh --short [S]     the same, S seconds per target
#   bash scripts/fuzz.sh --long [N]      N executions in all (default 10^8), shared
#                                        among the targets, on every core
#   bash scripts/fuzz.sh --replay        run every corpus file once, nothing new
#
# Short and replay runs work on a copy of the seeds and change nothing in the
# tree. A long run keeps what it found in build/<tag>-fuzz/corpus/<target>/
# (minimise it into fuzz/corpus/ with -merge=1 when it adds coverage) and a log
# per target beside it. A finding stops its target, leaves the crashing input
# in the run's folder and makes the script fail. CHATTERWICK_BUILD_TAG picks the
# build folder, as in scripts/test.sh; CHATTERWICK_FUZZ_JOBS the number of
# processes of a long run (all cores by default).
set -uo pipefail

cd "$(dirname "$0")/.."

mode=short
seconds=60
executions=100000000
case "${1:-}" in
  "" | --short) seconds=${2:-$seconds} ;;
  --long) mode=long; executions=${2:-$executions} ;;
  --replay) mode=replay ;;
  *) echo "usage: $0 [--short [seconds] | --long [executions] | --replay]" >&2; exit 2 ;;
esac

targets=(process_request plugin_session code_pages status_reading)
build=build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}fuzz
jobs=${CHATTERWICK_FUZZ_JOBS:-$(nproc)}

# The whole preset, as a user builds it, not only the fuzzers: the plug-in's
# library and the tool link against the instrumented core as well. The build's
# output goes to build.log in the build tree, its end to standard error when
# it fails.
mkdir -p "$build"
if ! { cmake --preset fuzz -B "$build" && cmake --build "$build"; } >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log" >&2
  echo "fuzz: the build failed; its output is in $build/build.log" >&2
  exit 1
fi

# Inputs up to 16 KB; an input that takes a second or 2 GB is a finding.
common=(-max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_dir=$build/runs/$mode-$(date +%Y%m%d-%H%M%S)
mkdir -p "$run_dir"

# Prints executions, coverage and corpus size from a target's log.
report() {
  local target=$1 log=$2
  local runs cov corpus
  runs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  cov=$(grep -ho 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  corpus=$(grep -ho 'corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -1 | awk '{print $2}')
  printf '%-16s executions %12s  cov %6s  corpus %s\n' "$target" "$runs" "${cov:-?}" "${corpus:-?}"
}

failed=0
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/$target
  log=$run_dir/$target.log
  # The fuzzer's own exit status: one that fails to start is a failure too.
  status=0
  case $mode in
    replay)
      "$build/bin/fuzz_$target" "${common[@]}" -runs=0 "$seeds" >"$log" 2>&1 || status=$? ;;
    short)
      work=$run_dir/$target
      mkdir -p "$work"
      cp "$seeds"/* "$work"/
      (cd "$run_dir" && "$OLDPWD/$build/bin/fuzz_$target" "${common[@]}" \
        -max_total_time="$seconds" "$target") >"$log" 2>&1 || status=$? ;;
    long)
      corpus=$build/corpus/$target
      mkdir -p "$corpus"
      share=$((executions / ${#targets[@]} / jobs))
      # Each worker stops after its share of the executions.
      (cd "$run_dir" && "$OLDPWD/$build/bin/fuzz_$target" "${common[@]}" -runs="$share" \
        -jobs="$jobs" -workers="$jobs" "$OLDPWD/$corpus" "$OLDPWD/$seeds") >"$log" 2>&1 || status=$?
      # The main process has copied each job's log (fuzz-N.log) into its own.
      rm -f "$run_dir"/fuzz-*.log ;;
  esac
  report "$target" "$log"
  if [ "$status" -ne 0 ] || grep -q -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|finding' "$log"; then
    # The end of the log holds the finding's report and the input's name.
    tail -n 60 "$log" >&2
    echo "fuzz: $target FAILED; see $log" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "fuzz: no finding ($mode run, logs in $run_dir)"
exit "$failed"
