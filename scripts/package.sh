#!/usr/bin/env bash
# Builds the Windows release of the plug-in and writes it as one zip:
#
#   bash scripts/package.sh [--output DIR]      (default DIR: the repository's out/)
#
# gives DIR/chatterwick-VERSION-windows-x86.zip, holding one folder of that
# name with what `cmake --install` of the mingw-i686 preset puts in plugin/:
# chatterwick.dll (stripped as it is linked, with its version resource), chatterwick-host.exe
# and chatterwick-listen.exe beside it, the install texts in English and Japanese and the
# licence; and
# SHA256SUMS of those files. Two runs from the same commit give the same
# bytes: the programs carry no time stamps, and every entry of the zip has the
# commit's time (SOURCE_DATE_EPOCH, when it is not set already), fixed
# permissions and a fixed order.
#
# The build is build/package (build/<tag>-package with CHATTERWICK_BUILD_TAG=<tag>),
# configured afresh from the mingw-i686 preset on every run: a cache kept from
# an older commit, or settings changed by hand, would give other bytes. Its
# output goes to build.log there (the end of it to standard error when it
# fails); standard output gets only the package's summary.
set -euo pipefail

output=$(dirname "$0")/../out
case "${1:-}" in
  --output) output=${2:?"--output needs a folder"} ;;
  "") ;;
  *)
    echo "usage: $0 [--output DIR]" >&2
    exit 2
    ;;
esac
# A relative DIR is the caller's, not the repository's.
mkdir -p "$output"
output=$(cd "$output" && pwd)
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "package: not a git checkout; set SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "package: note: the checkout has changes not committed; the zip has them too" >&2
fi

build=build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}package
mkdir -p "$build"
if ! { cmake --preset mingw-i686 -B "$build" --fresh &&
  cmake --build "$build" --target chatterwick chatterwick-host chatterwick-listen; } >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log" >&2
  echo "package: the build failed; its output is in $build/build.log" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=chatterwick-$version-windows-x86

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" --component plugin >/dev/null
mv "$stage/plugin" "$stage/$name"
(
  cd "$stage/$name"
  export LC_ALL=C
  files=(*)
  sha256sum -- "${files[@]}" >SHA256SUMS
)

mkdir -p "$output"
python3 packaging/windows/make_zip.py "$SOURCE_DATE_EPOCH" "$stage" "$name" "$stage/$name.zip"
mv "$stage/$name.zip" "$output/$name.zip"

echo "package: $output/$name.zip"
(cd "$stage/$name" && ls -l --time-style=+ -- * | awk '{printf "  %-22s %9s\n", $6, $5}')
sha256sum "$output/$name.zip"
