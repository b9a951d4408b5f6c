#!/usr/bin/env bash
# Sets the machine up and runs every test: the sources' format, the Linux
# builds natively and under the sanitizers, the Windows builds under Wine, the
# package, short fuzzing.
# Each step's output goes to a log; a failed step shows the part of it that
# failed. Runs every step even when one fails, ends with a summary and exits
# non-zero when any step failed. `bash scripts/test.sh --help` says more.
set -uo pipefail

cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bash scripts/test.sh [STEP...]
       bash scripts/test.sh --help

Sets the machine up (scripts/setup.sh), then runs the steps named, in this
order, or all of them:

  format        every C and C++ source as clang-format writes it (.clang-format)
  native        Linux build against the stand-in platform: configure, build, ctest
  native-asan   the same under AddressSanitizer and UndefinedBehaviorSanitizer
  native-tsan   the tests of the programs that run threads (the validator's,
                in tools_tests, and the listener's) under ThreadSanitizer
  mingw-i686    Windows 32-bit (the host's architecture), tests under Wine
  package       the Windows zip built by scripts/package.sh and checked under
                Wine (tests/package/package_test.sh)
  mingw-x86_64  Windows 64-bit, tests under Wine
  fuzz          about a minute per fuzz target (scripts/fuzz.sh --short)

Each step writes its output to build/logs/STEP.log and prints one line; a
failed step prints the part of its log that failed. A summary with each
step's time ends the run. Exit status: 0 when every step passed, 1 when one
failed, 2 for an unknown step.

Environment:
  CHATTERWICK_BUILD_TAG=TAG     build in build/TAG-PRESET (and build/TAG-logs)
                                instead of build/PRESET, beside other builds
  CHATTERWICK_PRUNE_BUILDS=1    remove a step's build tree once the step has
                                passed (a throw-away clone, as in CI); logs stay
  CHATTERWICK_FULL_LOGS=1       a failed step prints its whole log (CI)
  CHATTERWICK_WINEPREFIX=DIR    the Wine prefix of every step (default
                                build/wine-prefix; about a gigabyte)
  CTEST_PARALLEL_LEVEL=N        tests run at once (default: the processor count)
  CMAKE_BUILD_PARALLEL_LEVEL=N  compile jobs at once (CMake's own)
  CHATTERWICK_SOAK_REQUESTS=N   requests of the soak test (default 100000)
  SOURCE_DATE_EPOCH=SECONDS     the package's time stamps (default: the commit's)
EOF
}

# The steps, in order: name and function.
steps=(
  "format step_format"
  "native step_native"
  "native-asan step_native_asan"
  "native-tsan step_native_tsan"
  "mingw-i686 step_mingw_i686"
  "package step_package"
  "mingw-x86_64 step_mingw_x86_64"
  "fuzz step_fuzz"
)

selected=()
for argument in "$@"; do
  case $argument in
    -h | --help)
      usage
      exit 0
      ;;
  esac
  known=0
  for step in "${steps[@]}"; do [ "${step%% *}" = "$argument" ] && known=1; done
  if [ "$known" -eq 0 ]; then
    echo "test: no step is named $argument (see --help)" >&2
    exit 2
  fi
  selected+=("$argument")
done

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# One CTest test is one test program; none should come near this. Under Wine
# the programs take turns at the prefix (scripts/wine-run.sh), so there a
# test's time includes its wait for the others started beside it.
test_timeout=600
wine_test_timeout=1800

build_dir() { echo "build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}$1"; }

# The logs sit beside the build trees, never inside one, so that pruning a
# passed step's tree leaves every log in place.
logs=$(build_dir logs)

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

# A step's phases each start with a line "### PHASE: command" in its log; the
# step sets failed_phase to the one that failed.
failed_phase=
phase() {
  local name=$1
  shift
  echo "### $name: $*"
  "$@" || {
    failed_phase=$name
    return 1
  }
}

# Configure, build and run the tests of one preset. CTest runs in the build
# folder itself rather than through the test preset, which would insist on the
# preset's own folder; the settings that matter are given here. The Windows
# programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR is scripts/wine-run.sh).
preset_tests() {
  local preset=$1 dir status=0 timeout=$test_timeout
  dir=$(build_dir "$preset")
  [[ $preset == mingw-* ]] && timeout=$wine_test_timeout
  phase configure cmake --preset "$preset" -B "$dir" &&
    phase build cmake --build "$dir" &&
    phase ctest ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" \
      --timeout "$timeout" || status=$?
  stop_wine
  return "$status"
}

# As the native-asan test preset: stop at the first error, leaks included.
sanitizer_tests() {
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    preset_tests "$1"
}

# Every tracked C and C++ source, as clang-format (the repository's
# .clang-format) would write it; it names each place that differs.
step_format() {
  phase format bash -c "git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror"
}

step_native() { preset_tests native; }
step_native_asan() { sanitizer_tests native-asan; }

# ThreadSanitizer over the tests of the programs that run threads: the
# validator (its child processes, pumped under a deadline) in tools_tests,
# and the listener. Only those programs and what they need are built.
step_native_tsan() {
  local dir status=0
  dir=$(build_dir native-tsan)
  phase configure cmake --preset native-tsan -B "$dir" &&
    phase build cmake --build "$dir" --target tools_tests listen_tests &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      phase ctest ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" \
      --timeout "$test_timeout" -R '^(tools_tests|listen_tests)$' || status=$?
  return "$status"
}
step_mingw_i686() { preset_tests mingw-i686; }
step_mingw_x86_64() { preset_tests mingw-x86_64; }

# The Windows package as a user gets it (scripts/package.sh), unpacked and
# checked under Wine, and built twice to the same bytes.
step_package() { phase package bash tests/package/package_test.sh; }

# Short fuzzing runs: about a minute per target, clang with ASan and UBSan
# (scripts/fuzz.sh; its --long run is the documented long one).
step_fuzz() { phase fuzz bash scripts/fuzz.sh --short; }

# Prints the part of a failed step's log that tells why: a failed compile from
# Ninja's first "FAILED:" on, the output of each failed test and CTest's
# summary, or else the end of the phase.
show_failure() {
  local log=$1 phase_part part
  if [ "${CHATTERWICK_FULL_LOGS:-0}" = 1 ]; then
    cat "$log"
    return
  fi
  phase_part=$(awk -v phase="$failed_phase" '
    /^### / { inside = index($0, "### " phase ":") == 1; next }
    inside' "$log")
  part=
  case $failed_phase in
    build) part=$(sed -n '/^FAILED: /,$p' <<<"$phase_part" | head -n 150) ;;
    ctest)
      # A failed test's output follows its result line up to the next line
      # of CTest's; a test program's passing cases and blank lines are left out.
      part=$(awk '
        /^ *[0-9]+\/[0-9]+ Test +#|^ *Start +[0-9]+:/ { failed = /\*\*\*|Not Run|Failed/ }
        /tests passed, / { exit }
        failed && !/^\[ +(RUN|OK) +\]|^\[-+\]|^$/' <<<"$phase_part" | head -n 150)
      part+=$'\n'$(sed -n '/tests passed, /,$p' <<<"$phase_part")
      ;;
  esac
  [ -n "${part//[[:space:]]/}" ] || part=$(tail -n 100 <<<"$phase_part")
  printf '%s\n' "$part"
}

trap stop_wine EXIT

is_selected() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local name
  for name in "${selected[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

started=$SECONDS
echo "test: $(free_disk) free on the disk of $PWD"
if ! bash scripts/setup.sh; then
  echo "test: scripts/setup.sh failed; nothing was built" >&2
  exit 1
fi
mkdir -p "$logs"

summary=()
failed=0
for step in "${steps[@]}"; do
  read -r name function <<<"$step"
  is_selected "$name" || continue
  log=$logs/$name.log
  printf '%-14s ' "$name"
  step_started=$SECONDS
  failed_phase=
  if "$function" >"$log" 2>&1; then
    result=passed
    prune_build "$name"
  else
    result=FAILED
    failed=1
  fi
  line=$(printf '%-7s %4ds' "$result" $((SECONDS - step_started)))
  # CTest's count of tests, when the step ran them.
  tests=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  echo "$line  ${tests:+$tests, }log $log"
  if [ "$result" = FAILED ]; then
    echo "--- $name: ${failed_phase:-the step} failed; from $log:"
    show_failure "$log"
    echo "---"
  fi
  summary+=("$(printf '%-14s %s' "$name" "$line")")
done

printf '\n=== summary\n'
printf '%s\n' "${summary[@]}"
printf 'total %ds\n' $((SECONDS - started))
echo "$(free_disk) left free on the disk"
if [ "$failed" -ne 0 ]; then
  echo "test: some steps FAILED" >&2
  exit 1
fi
echo "test: all steps passed"
