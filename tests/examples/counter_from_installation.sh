#!/usr/bin/env bash
# Installs the framework's development component from a build tree into a
# fresh prefix, copies examples/counter out of the source tree and builds it
# on that prefix alone, as the author of a plug-in does: for Windows with the
# toolchain file installed beside the CMake package. Then checks the plug-in
# with the chatterwick-host of the installation: what it exports
# (check_library_face.sh), its answers to counter.session (check_counter.sh)
# and the validator's verdict (check, with its own IDs). The guide's getting-started project
# (docs/samples/greeting) is built the same way, its exports checked and, on
# Windows, its version resource's section.
# Usage: counter_from_installation.sh <build dir> <build type> <C++ flags>
#          <shared linker flags> <Windows processor or ""> <face mode> <face tool>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 build_type=$2 cxx_flags=$3 linker_flags=$4 windows_processor=$5
face_mode=$6 face_tool=$7

work=$build/counter-from-installation
prefix=$work/installation
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" --component development >/dev/null
cp -r "$here/../../examples/counter" "$work/source"
cp -r "$here/../../docs/samples/greeting" "$work/greeting-source"

configure=(-G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE="$build_type"
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_SHARED_LINKER_FLAGS="$linker_flags")
if [ -n "$windows_processor" ]; then
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Chatterwick/toolchain-mingw-$windows_processor.cmake")
  library=$work/build/counter.dll tool=$prefix/bin/chatterwick-host.exe
  greeting=$work/greeting-build/greeting.dll
else
  library=$work/build/libcounter.so tool=$prefix/bin/chatterwick-host
  greeting=$work/greeting-build/libgreeting.so
fi
cmake -S "$work/source" -B "$work/build" "${configure[@]}" >/dev/null
cmake --build "$work/build"
cmake -S "$work/greeting-source" -B "$work/greeting-build" "${configure[@]}" >/dev/null
cmake --build "$work/greeting-build"
bash "$here/../host/check_library_face.sh" "$face_mode" "$face_tool" "$greeting"
if [ "$face_mode" = windows ] && ! "$face_tool" -h "$greeting" | grep -q ' \.rsrc '; then
  echo "FAIL: greeting.dll has no resource section (its version resource)" >&2
  exit 1
fi

bash "$here/../host/check_library_face.sh" "$face_mode" "$face_tool" "$library"
bash "$here/check_counter.sh" "$tool" "$library"

# The validator, with its own IDs and the session (the DLL beside the Windows
# tool, as in a host's folder).
source "$here/session_answers.sh"
verdict_status=0
verdict=$(judge_plugin "$tool" "$library" "$here/counter.session" --id time,count,OnSecondChange) ||
  verdict_status=$?
printf '%s\n' "$verdict"
check_verdict "$verdict" "$verdict_status" own-ids session charset-agreement
exit $status
