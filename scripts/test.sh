#!/usr/bin/env bash
# Sets the machine up and runs every test: the Linux builds natively and under
# the sanitizers, the Windows builds under Wine. Exits non-zero when any step
# fails, after running all of them, and ends with a summary.
#
#   bash scripts/test.sh            every step
#   bash scripts/test.sh native ... only the steps named
#
# Each preset builds in build/<preset>; with CHATTERWICK_BUILD_TAG=<tag> in
# build/<tag>-<preset>, beside someone else's builds.
set -uo pipefail

cd "$(dirname "$0")/.."
jobs=$(nproc)

# One CTest test is one test program; none should come near this.
test_timeout=600

log() { printf '\n=== %s\n' "$*"; }

build_dir() { echo "build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}$1"; }

# Every step runs its Windows programs (the Windows tests, the code page
# comparison of the Linux ones, the package's checks) in one Wine prefix: a
# prefix takes more than a gigabyte, and one per build tree would fill a small
# disk.
export CHATTERWICK_WINEPREFIX=${CHATTERWICK_WINEPREFIX:-$PWD/$(build_dir wine-prefix)}

# Stops whatever Wine left running in the prefix, so that no Wine process
# outlives a step.
stop_wine() {
  [ -d "$CHATTERWICK_WINEPREFIX" ] && WINEPREFIX=$CHATTERWICK_WINEPREFIX wineserver -k 2>/dev/null
  return 0
}

# With CHATTERWICK_PRUNE_BUILDS=1 (a throw-away clone, as in CI) a step's build
# tree is removed once the step has passed; a failed step's stays for reading.
prune_build() {
  [ "${CHATTERWICK_PRUNE_BUILDS:-0}" = 1 ] || return 0
  rm -rf "$(build_dir "$1")"
}

free_disk() { df -h --output=avail . | tail -n1 | tr -d ' '; }

# Configure, build and run the tests of one preset. CTest runs in the build
# folder itself rather than through the test preset, which would insist on the
# preset's own folder; the settings that matter are given here. The Windows
# programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR is scripts/wine-run.sh).
preset_tests() {
  local preset=$1 dir status=0
  dir=$(build_dir "$preset")
  cmake --preset "$preset" -B "$dir" &&
    cmake --build "$dir" &&
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" \
      --timeout "$test_timeout" || status=$?
  stop_wine
  return "$status"
}

# As the native-asan test preset: stop at the first error, leaks included.
sanitizer_tests() {
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    preset_tests "$1"
}

step_native() { preset_tests native; }
step_native_asan() { sanitizer_tests native-asan; }
step_mingw_i686() { preset_tests mingw-i686; }
step_mingw_x86_64() { preset_tests mingw-x86_64; }

# The Windows package as a user gets it (scripts/package.sh), unpacked and
# checked under Wine, and built twice to the same bytes.
step_package() { bash tests/package/package_test.sh; }

# Short fuzzing runs: about a minute per target, clang with ASan and UBSan
# (scripts/fuzz.sh; its --long run is the documented long one).
step_fuzz() { bash scripts/fuzz.sh --short; }

# The steps, in order: name and function. Later steps (benchmarks' smoke
# runs) go here.
steps=(
  "native step_native"
  "native-asan step_native_asan"
  "mingw-i686 step_mingw_i686"
  "package step_package"
  "mingw-x86_64 step_mingw_x86_64"
  "fuzz step_fuzz"
)

trap stop_wine EXIT

selected=("$@")
is_selected() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local name
  for name in "${selected[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

started=$SECONDS
log "setup"
echo "test: $(free_disk) free on the disk of $PWD"
if ! bash scripts/setup.sh; then
  echo "test: scripts/setup.sh failed; nothing was built" >&2
  exit 1
fi

summary=()
failed=0
for step in "${steps[@]}"; do
  read -r name function <<<"$step"
  is_selected "$name" || continue
  log "$name"
  step_started=$SECONDS
  if "$function"; then
    result=passed
    prune_build "$name"
  else
    result=FAILED
    failed=1
  fi
  summary+=("$(printf '%-14s %-7s %4ds' "$name" "$result" $((SECONDS - step_started)))")
done

log "summary"
printf '%s\n' "${summary[@]}"
printf 'total %ds\n' $((SECONDS - started))
echo "$(free_disk) left free on the disk"
if [ "$failed" -ne 0 ]; then
  echo "test: some steps FAILED" >&2
  exit 1
fi
if [ ${#summary[@]} -eq 0 ]; then
  echo "test: no step is named ${selected[*]}" >&2
  exit 1
fi
echo "test: all steps passed"
