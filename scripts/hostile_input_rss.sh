#!/usr/bin/env bash
# Measures the time and the peak resident memory of each hostile request at a
# quarter, half and the whole of its size, in an optimised build, to show
# that both grow linearly with the input (and, for the many ghosts, the
# quadratic cost that the protocol itself sets). Not a test: it prints a
# table and fails only when a run fails.
#
#   bash scripts/hostile_input_rss.sh            every case
#   bash scripts/hostile_input_rss.sh NAME ...   the cases named
#   bash scripts/hostile_input_rss.sh --wine ... the i686 DLL under Wine
#
# Peak memory is the process's (getrusage ru_maxrss, the figure
# /usr/bin/time -v reports as "Maximum resident set size"; with --wine, the
# peak working set that GetProcessMemoryInfo reports); "before" is the peak
# before the request was sent, with the request already built. The probe
# drives the built plug-in library through its exports.
set -euo pipefail

cd "$(dirname "$0")/.."
runner=()
if [ "${1:-}" = --wine ]; then
  shift
  build=build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}mingw-i686
  cmake --preset mingw-i686 -B "$build" >/dev/null
  probe=$build/bin/hostile_input_probe.exe
  runner=(bash scripts/wine-run.sh)
else
  build=build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}native-release
  cmake --preset native-release -B "$build" >/dev/null
  probe=$build/bin/hostile_input_probe
fi
cmake --build "$build" --target hostile_input_probe >/dev/null

mapfile -t cases < <("${runner[@]}" "$probe" --list | tr -d '\r')
printf '%-46s %10s %12s %9s %10s %10s %8s\n' case size request_B seconds peak_KiB before_KiB used/B
for line in "${cases[@]}"; do
  read -r name full <<<"$line"
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  for size in $((full / 4)) $((full / 2)) "$full"; do
    [ "$size" -gt 0 ] || continue
    result=$("${runner[@]}" "$probe" "$name" "$size" | tr -d '\r')
    bytes=$(sed -E 's/.*request_bytes=([0-9]+).*/\1/' <<<"$result")
    seconds=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$result")
    peak=$(sed -E 's/.*peak_rss_kb=([0-9]+).*/\1/' <<<"$result")
    before=$(sed -E 's/.*rss_before_kb=([0-9]+).*/\1/' <<<"$result")
    # Resident memory that the request added, per request byte.
    per_byte=$(awk -v p="$peak" -v b="$before" -v n="$bytes" 'BEGIN {printf "%.2f", (p - b) * 1024 / n}')
    printf '%-46s %10s %12s %9s %10s %10s %8s\n' "$name" "$size" "$bytes" "$seconds" "$peak" \
      "$before" "$per_byte"
  done
done
