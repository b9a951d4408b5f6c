#!/usr/bin/env bash
# Checks the version resource of a built Windows program or DLL, read back
# under Wine by version_info_reader through GetFileVersionInfoW: the fixed
# versions and type, and the strings that the file's properties show.
# Usage: check_version_resource.sh <version_info_reader.exe> <file> <version> <dll|application>
set -euo pipefail
reader=$1 file=$2 version=$3 type=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
copyright=$(grep -m1 '^Copyright ' "$source_dir/LICENSE")
status=0

fail() { echo "FAIL: $*" >&2; status=1; }

# msvcrt writes CR LF to a pipe.
info=$(bash "$source_dir/scripts/wine-run.sh" "$reader" "$file" | tr -d '\r') ||
    fail "version_info_reader could not read the version resource"
printf '%s\n' "$info"

# A version "1.0" is 1.0.0.0 in the fixed part.
dotted=$version
while [[ $(tr -cd . <<<"$dotted" | wc -c) -lt 3 ]]; do dotted=$dotted.0; done

expected=(
    "Fixed file version: $dotted"
    "Fixed product version: $dotted"
    "Fixed file type: $type"
    "Translation: 0409 1200"
    "CompanyName: The Chatterwick developers"
    "FileVersion: $version"
    "InternalName: $(basename "$file" | sed 's/\.[^.]*$//')"
    "LegalCopyright: $copyright. MIT License."
    "OriginalFilename: $(basename "$file")"
    "ProductName: Chatterwick"
    "ProductVersion: $version"
)
for line in "${expected[@]}"; do
    grep -Fxq -- "$line" <<<"$info" || fail "expected \"$line\""
done
grep -Eq '^FileDescription: Chatterwick.{8,}$' <<<"$info" || fail "no description"
exit $status
