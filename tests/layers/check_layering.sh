#!/usr/bin/env bash
# Builds each layering probe (tests/layers/CMakeLists.txt) and checks that it
# fails because the header it includes is not on its layer's include path.
# Usage: check_layering.sh <build dir> <probe target>=<header>...
set -uo pipefail
build=$1
shift
status=0
for probe in "$@"; do
  target=${probe%%=*} header=${probe#*=}
  if output=$(cmake --build "$build" --target "$target" 2>&1); then
    echo "FAIL: $target compiled: $header is reachable" >&2
    status=1
  elif ! grep -Eq "$header.*(No such file|not found)|'$header' file not found" <<<"$output"; then
    echo "FAIL: $target failed, but not for want of $header:" >&2
    printf '%s\n' "$output" | tail -5 >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "layering: all $# probes refused"
exit $status
