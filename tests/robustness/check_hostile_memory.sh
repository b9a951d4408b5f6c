#!/usr/bin/env bash
# The memory check of the hostile-input table at the level of the process:
# runs every case at its full size through hostile_input_probe --check, each
# in a process of its own (the peak it reads is the process's high-water
# mark, which no earlier case may have raised), and fails when any case adds
# more resident memory than the bound or gets another answer. CTest runs it,
# with the Wine runner for the Windows builds.
#
#   check_hostile_memory.sh PROBE [RUNNER...]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROBE [RUNNER...]" >&2
  exit 2
fi
probe=$1
shift

# Wine's console ends lines with CR LF.
mapfile -t cases < <("$@" "$probe" --list | tr -d '\r')
if [ "${#cases[@]}" -eq 0 ]; then
  echo "check_hostile_memory: $probe listed no cases" >&2
  exit 1
fi
failed=()
for line in "${cases[@]}"; do
  read -r name _ <<<"$line"
  # The many ghosts are a sequence, not a case of the table: their cost is
  # quadratic in time, and linear in memory by the soak test's account.
  [ "$name" = GhostExits ] && continue
  output=$("$@" "$probe" --check "$name" 2>&1 | tr -d '\r')
  status=$?  # the probe's, through pipefail
  echo "$output"
  [ "$status" -eq 0 ] || failed+=("$name")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "check_hostile_memory: ${#failed[@]} case(s) over the bound: ${failed[*]}" >&2
  exit 1
fi
