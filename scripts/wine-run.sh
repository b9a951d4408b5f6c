#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, and exits with its exit status.
# The mingw presets use it as CMAKE_CROSSCOMPILING_EMULATOR, so CTest runs every
# Windows test program through it, many at once.
#
#   scripts/wine-run.sh <program.exe> [arguments...]
#
# The Wine prefix lives in the build tree of the program (the nearest folder
# above it holding a CMakeCache.txt), in wine-prefix/, or where
# CHATTERWICK_WINEPREFIX says. It is created on first use, under a lock, with
# the null graphics driver so that no display is needed. Programs sharing a
# prefix run one after the other (see the end).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <program.exe> [arguments...]" >&2
  exit 2
fi
program=$1
shift
if [ ! -f "$program" ]; then
  echo "wine-run: no such program: $program" >&2
  exit 2
fi

# Debian's /usr/bin/wine always starts the 32-bit loader when wine32:i386 is
# installed and only then falls back to the 64-bit one; "wine64" is not on the
# PATH at all. Either loader hands a program of the other width to its sibling,
# but starting the matching one directly saves that second start.
wine32_loader=/usr/lib/wine/wine
wine64_loader=/usr/lib/wine/wine64

# The machine field of the PE header: 0x14c for i386, 0x8664 for x86-64.
pe_machine() {
  local header_offset
  header_offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t x2 -j $((header_offset + 4)) -N 2 "$1" | tr -d ' '
}

choose_loader() {
  local machine wanted other_name
  machine=$(pe_machine "$program")
  case "$machine" in
    014c) wanted=$wine32_loader other_name=wine ;;
    8664) wanted=$wine64_loader other_name=wine64 ;;
    *)
      echo "wine-run: $program is not a Windows i386 or x86-64 program" >&2
      return 1
      ;;
  esac
  if [ -x "$wanted" ]; then
    echo "$wanted"
  elif [ ! -d /usr/lib/wine ] && command -v "$other_name" >/dev/null; then
    command -v "$other_name" # not Debian's layout: trust the PATH
  else
    echo "wine-run: no Wine loader for $program ($wanted is missing);" \
      "run scripts/setup.sh (it installs wine64 and wine32:i386)" >&2
    return 1
  fi
}

find_build_tree() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}

if [ -n "${CHATTERWICK_WINEPREFIX:-}" ]; then
  prefix=$CHATTERWICK_WINEPREFIX
elif build_tree=$(find_build_tree "$program"); then
  prefix=$build_tree/wine-prefix
else
  echo "wine-run: $program is not inside a build tree; set CHATTERWICK_WINEPREFIX" >&2
  exit 2
fi
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

loader=$(choose_loader)

# Headless and quiet: no display even when the caller has one, no debug
# channels, and no dialog when a program crashes.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix
export WINEDEBUG=-all

# A prefix made while only the 64-bit Wine was installed cannot run 32-bit
# programs; the marker records which loaders existed when it was made, and
# that the user's folders are the prefix's own (below).
wanted_marker="wine32=$([ -x "$wine32_loader" ] && echo yes || echo no) folders=own"
ready_marker=$prefix/.chatterwick-ready

prefix_is_ready() {
  [ -f "$ready_marker" ] && [ "$(cat "$ready_marker")" = "$wanted_marker" ]
}

create_prefix() {
  rm -rf "$prefix"
  # No Mono or Gecko: nothing here needs them, and Wine would offer to
  # download them.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  # Wine links the user's Desktop, Documents and the like to the Unix home.
  # Here they are folders of the prefix: a program under test that reads or
  # writes the user's files meets the prefix's, never this machine's home.
  find "$prefix/drive_c/users" -type l -print0 |
    while IFS= read -r -d '' link; do
      rm "$link" && mkdir "$link"
    done
  echo "$wanted_marker" >"$ready_marker"
}

if ! prefix_is_ready; then
  # CTest starts many programs at once: one of them makes the prefix, the
  # others wait for it.
  exec 9>"$prefix.lock"
  flock 9
  if ! prefix_is_ready; then
    echo "wine-run: creating the Wine prefix $prefix" >&2
    create_prefix
  fi
  flock -u 9
  exec 9>&-
fi

# One prefix is one wineserver and one desktop: a program sees the top-level
# windows of every other program running in it, and tests that enumerate
# windows would receive each other's messages. So programs of one prefix run
# one at a time; the lock is released when this script ends, and Wine does not
# inherit it.
# A caller that runs programs side by side on purpose (a listener beside the
# host) takes this lock itself and names the prefix in CHATTERWICK_WINE_RUN_LOCKED.
if [ "${CHATTERWICK_WINE_RUN_LOCKED:-}" != "$prefix" ]; then
  exec 9>"$prefix.run.lock"
  flock 9
fi

# Wine's own processes of a session (the wineserver, the device and service
# hosts, the desktop) are started by whichever program comes first, and keep
# that program's standard error open for as long as the session lasts, which
# programs run one after the other can stretch to the end of a whole test run.
# A caller that reads a pipe to its end (CTest does, and counts the wait in the
# program's time) would wait for all of them. So a pipe is given only what a
# file receives: the program writes its errors to a file, which a copy follows
# as it grows and ends with the program; what Wine's processes hold is that file.
status=0
if [ -p /dev/stderr ] || [ -S /dev/stderr ]; then
  errors=$(mktemp "${TMPDIR:-/tmp}/wine-run-errors.XXXXXX")
  # The copy follows the file while this guard lives: until the program ended,
  # or within a second of this script being killed.
  (while kill -0 "$$" 2>/dev/null; do sleep 1; done) </dev/null >/dev/null 2>&1 9>&- &
  guard=$!
  tail -c +1 -s 0.1 -f --pid="$guard" "$errors" >&2 </dev/null 9>&- &
  copy=$!
  "$loader" "$program" "$@" 9>&- 2>"$errors" || status=$?
  kill "$guard" 2>/dev/null || true
  wait "$copy" || true
  rm -f "$errors"
else
  "$loader" "$program" "$@" 9>&- || status=$?
fi
exit "$status"
