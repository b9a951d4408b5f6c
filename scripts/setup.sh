#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and is
# missing. Idempotent and quiet: a second run on a set-up machine does nothing.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  libboost-dev libcli11-dev nlohmann-json3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev libhttp-parser-dev
  clang libclang-rt-14-dev clang-format
  mingw-w64 wine wine64 wine32:i386
  locales binutils-mingw-w64-i686 python3 valgrind libxml2-utils
  chromium fonts-vlgothic
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The host is a 32-bit program, so its Wine needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq >/dev/null
as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
