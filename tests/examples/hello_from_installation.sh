#!/usr/bin/env bash
# Installs the framework from a build tree, builds examples/hello on that
# installation alone, as the author of a plug-in does, and checks the plug-in:
# what it exports (check_library_face.sh) and its answers (check_hello.sh).
# Usage: hello_from_installation.sh <build dir> <build type> <C++ flags>
#          <shared linker flags> <toolchain file or ""> <face mode> <face tool>
#          <chatterwick-host>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 build_type=$2 cxx_flags=$3 linker_flags=$4 toolchain=$5
face_mode=$6 face_tool=$7 tool=$8

work=$build/example-from-installation
rm -rf "$work"
cmake --install "$build" --prefix "$work/installation" --component development >/dev/null

configure=(-S "$here/../../examples/hello" -B "$work/build" -G Ninja
  -DCMAKE_PREFIX_PATH="$work/installation" -DCMAKE_BUILD_TYPE="$build_type"
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_SHARED_LINKER_FLAGS="$linker_flags")
[ -n "$toolchain" ] && configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${configure[@]}" >/dev/null
cmake --build "$work/build"

if [ "$face_mode" = windows ]; then library=$work/build/hello.dll; else library=$work/build/libhello.so; fi
bash "$here/../host/check_library_face.sh" "$face_mode" "$face_tool" "$library"
bash "$here/check_hello.sh" "$tool" "$library"
