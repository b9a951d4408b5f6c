#!/usr/bin/env bash
# Builds the Windows package with scripts/package.sh and checks it as a user
# gets it: unpacked into a fresh folder, its file list, checksums, texts and
# licence; the DLL's face (exports, system imports only), stripped and without
# time stamps; the version resources read back under Wine; the packaged
# validator on the packaged DLL, the packaged demo and the packaged listener
# beside it, under Wine; and a
# second package, with the programs linked and their resources compiled
# again, byte for byte the same.
#
#   bash tests/package/package_test.sh
#
# Uses the package's build, build/package (build/<tag>-package with
# CHATTERWICK_BUILD_TAG), and a Wine prefix in it or where
# CHATTERWICK_WINEPREFIX says.
set -uo pipefail

cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$source_dir/build/${CHATTERWICK_BUILD_TAG:+$CHATTERWICK_BUILD_TAG-}package
objdump=i686-w64-mingw32-objdump
export CHATTERWICK_WINEPREFIX=${CHATTERWICK_WINEPREFIX:-$build/wine-prefix}
status=0

fail() { echo "FAIL: $*" >&2; status=1; }
note() { printf -- '--- %s\n' "$*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

note "building the package"
bash scripts/package.sh --output "$work/first" || {
  echo "FAIL: scripts/package.sh failed" >&2
  exit 1
}
zip=$(ls "$work"/first/chatterwick-*-windows-x86.zip)
name=$(basename "$zip" .zip)
version=${name#chatterwick-}
version=${version%-windows-x86}

note "unpacking $name.zip into a fresh folder"
python3 -m zipfile -e "$zip" "$work/unpacked" || fail "the zip does not unpack"
package=$work/unpacked/$name
dll=$package/chatterwick.dll
tool=$package/chatterwick-host.exe
listener=$package/chatterwick-listen.exe

expected_files="$name/
$name/INSTALL.en.txt
$name/INSTALL.ja.txt
$name/LICENSE
$name/SHA256SUMS
$name/browser-source.css
$name/browser-source.html
$name/chatterwick-host.exe
$name/chatterwick-listen.exe
$name/chatterwick.dll"
files=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"in place of"$'\n'"$expected_files"

# Every entry carries the commit's time and fixed permissions, whoever built it.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
python3 - "$zip" "$epoch" <<'CHECK' || fail "the zip's entries do not all have the commit's time and permissions 0644/0755"
import sys, time, zipfile
archive, epoch = zipfile.ZipFile(sys.argv[1]), int(sys.argv[2])
moment = list(time.gmtime(epoch)[:6])
moment[5] -= moment[5] % 2  # a zip entry's time counts two seconds at a time
for info in archive.infolist():
    mode = info.external_attr >> 16
    wanted = 0o40755 if info.is_dir() else 0o100644
    if list(info.date_time) != moment or mode != wanted:
        sys.exit(f"{info.filename}: {info.date_time}, mode {mode:o}")
CHECK

note "checksums, texts and licence"
(cd "$package" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not match the files"
listed=$(awk '{print $2}' "$package/SHA256SUMS" | tr '\n' ' ')
[ "$listed" = "INSTALL.en.txt INSTALL.ja.txt LICENSE browser-source.css browser-source.html chatterwick-host.exe chatterwick-listen.exe chatterwick.dll " ] ||
  fail "SHA256SUMS lists $listed"
tr -d '\r' <"$package/LICENSE" | cmp -s - LICENSE || fail "LICENSE differs from the repository's"
for text in INSTALL.en.txt INSTALL.ja.txt LICENSE browser-source.css browser-source.html; do
  # Every line ends in CR LF, for the editors of older Windows.
  if grep -qv $'\r$' "$package/$text" || [ "$(tail -c 1 "$package/$text")" != "" ]; then
    fail "$text has a line that does not end in CR LF"
  fi
  grep -Eq '@[A-Z_]+@' "$package/$text" && fail "$text has an unfilled @VARIABLE@"
done
[ "$(head -c 3 "$package/INSTALL.ja.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "INSTALL.ja.txt does not start with the UTF-8 byte order mark"
iconv -f UTF-8 -t UTF-8 "$package/INSTALL.ja.txt" >/dev/null || fail "INSTALL.ja.txt is not UTF-8"
for text in INSTALL.en.txt INSTALL.ja.txt; do
  for topic in "chatterwick-host.exe check chatterwick.dll" 'plugin\chatterwick\chatterwick.dll' \
    KERNEL32.DLL "Music" "$version" "chatterwick-listen.exe --file" "chatterwick-listen.exe --json" \
    "echo %ERRORLEVEL%" OnSetOriginalText "chatterwick-listen.exe --serve 8080" \
    "http://127.0.0.1:8080/" "--page-css browser-source.css" shell:startup browser-source.html \
    "fit=shrink" "--show" "body.off"; do
    grep -qF -- "$topic" "$package/$text" || fail "$text does not mention $topic"
  done
done

note "the DLL's face"
bash tests/host/check_library_face.sh windows "$objdump" "$dll" || fail "the packaged DLL's face"
for program in "$dll" "$tool" "$listener"; do
  header=$("$objdump" -p "$program")
  grep -q 'file format pei-i386' <<<"$header" || fail "$(basename "$program") is not a 32-bit x86 program"
  "$objdump" -t "$program" | grep -q 'no symbols' || fail "$(basename "$program") is not stripped"
  grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$header" ||
    fail "$(basename "$program") has a time stamp in its PE header"
done

note "version resources"
cmake --build "$build" --target version_info_reader >/dev/null || fail "version_info_reader does not build"
reader=$build/bin/version_info_reader.exe
bash tests/package/check_version_resource.sh "$reader" "$dll" "$version" dll || fail "the DLL's version resource"
bash tests/package/check_version_resource.sh "$reader" "$tool" "$version" application ||
  fail "the tool's version resource"
bash tests/package/check_version_resource.sh "$reader" "$listener" "$version" application ||
  fail "the listener's version resource"

# Runs the packaged tool under Wine in the folder given first.
run_packaged_tool() {
  local folder=$1
  shift
  (cd "$folder" && bash "$source_dir/scripts/wine-run.sh" "$tool" "$@")
}

# As the install texts say: in the package's folder, the DLL named by its name
# (with a line for each check, so that a skip is seen by its check).
validate() {
  note "smoke check: the packaged validator, chatterwick-host.exe check --verbose chatterwick.dll"
  local verdict
  verdict=$(run_packaged_tool "$package" check --verbose chatterwick.dll | tr -d '\r') ||
    fail "the packaged validator does not pass the packaged DLL"
  printf '%s\n' "$verdict"
  grep -Eq '^[0-9]+ passed, 0 failed, [0-9]+ skipped$' <<<"$verdict" ||
    fail "the validator's verdict is not that no check failed"
  # Wine has no converter for ISO-2022-JP, so its checks skip; and the
  # session's without --session. Nothing else may.
  grep -E '^[a-z0-9-]+: skip' <<<"$verdict" |
    grep -v -e 'no converter for ISO-2022-JP' -e '^session: skip: no session was given' &&
    fail "the validator skipped a check that should run"
  # The install texts show the verdict's lines as Wine prints them (without
  # --verbose), each in its language, and the count as Windows prints it:
  # what Wine cannot convert passes there.
  local converts
  converts=$(grep -c '^version-iso-2022-jp: skip' <<<"$verdict" || true)
  install_text_shows INSTALL.en.txt en "$converts"
  install_text_shows INSTALL.ja.txt ja "$converts"
}

# The install text in the language given shows the verdict's lines as a
# plain run prints them in a prefix of that language, and Windows' count.
install_text_shows() {
  local text=$1 language=$2 converts=$3 plain line last windows passed skipped shown
  local locale=C.UTF-8 count='^([0-9]+) passed, 0 failed, ([0-9]+) skipped$'
  local lines='^    (Safe to install: .*|  tried .*|Checking runs .*|[0-9]+ passed, .*)$'
  if [ "$language" = ja ]; then
    locale=ja_JP.UTF-8 count='^合格 ([0-9]+)、不合格 0、スキップ ([0-9]+)$'
    lines='^    (インストールしてよいか: .*|  ライブラリの中.*|確認では.*|合格 .*)$'
  fi
  plain=$(cd "$package" && LC_ALL=$locale bash "$source_dir/scripts/wine-run.sh" "$tool" check \
    chatterwick.dll | tr -d '\r') || fail "the packaged validator does not pass the packaged DLL"
  printf '%s\n' "$plain"
  last=$(tail -n1 <<<"$plain")
  read -r passed skipped < <(sed -nE "s/$count/\\1 \\2/p" <<<"$last")
  [ -n "$passed" ] || fail "the validator's verdict in $language is not that no check failed"
  windows=$(sed -E "s/[0-9]+/$((passed + converts))/; s/[0-9]+([^0-9]*)\$/$((skipped - converts))\\1/" \
    <<<"$last")
  while IFS= read -r line; do
    grep -qxF -- "${line#    }" <<<"$plain" ||
      fail "$text shows the verdict line '${line#    }', which the validator does not print"
  done < <(tr -d '\r' <"$package/$text" | grep -E "$lines")
  shown=$(tr -d '\r' <"$package/$text" | grep -E "$lines" | tail -n1)
  [ "${shown#    }" = "$last" ] || fail "$text shows the verdict '${shown#    }', not Wine's '$last'"
  tr -d '\r' <"$package/$text" | tr '\n' ' ' | sed 's/  */ /g' | grep -qF -- "$windows" ||
    fail "$text does not show Windows' count '$windows'"
}

# The demo from another folder: the tool finds the DLL beside itself.
demonstrate() {
  note "smoke check: the packaged demo, chatterwick-host.exe with the DLL beside it"
  local demo messages
  demo=$(run_packaged_tool "$work" --json | tr -d '\r') || fail "the packaged demo failed"
  messages=$(grep '"step":"message"' <<<"$demo")
  printf '%s\n' "$messages" | cut -c1-160
  grep -q '"step":"load".*"result":1' <<<"$demo" || fail "the demo's load did not answer 1"
  grep -qF '["Value","Chatterwick/1.0"]' <<<"$demo" || fail "the demo's version request was not answered"
  grep -q '"on":true' <<<"$messages" || fail "the messenger got no status switched on"
  tail -n1 <<<"$messages" | grep -q '"on":false' || fail "the last status was not switched off"
  grep -q '"step":"unload".*"result":1' <<<"$demo" || fail "the demo's unload did not answer 1"
}

# The packaged listener in its own process while the packaged demo runs with
# no messenger window of its own: it shows every status message, the last one
# switched off, and ends by itself after them. The two run side by side in the
# prefix, which this step keeps to itself by holding the prefix's run lock
# (scripts/wine-run.sh).
listen_beside_demo() {
  note "smoke check: the packaged listener beside the packaged demo"
  local out=$work/listener.out err=$work/listener.err shown prefix listening
  prefix=$(cd "$(dirname "$CHATTERWICK_WINEPREFIX")" && pwd)/$(basename "$CHATTERWICK_WINEPREFIX")
  exec 8>"$prefix.run.lock"
  flock 8
  export CHATTERWICK_WINE_RUN_LOCKED=$prefix
  (cd "$work" && timeout 300 bash "$source_dir/scripts/wine-run.sh" "$listener" --count 6 \
    >"$out" 2>"$err" 8>&-) &
  listening=$!
  for _ in $(seq 600); do
    grep -q listening "$err" 2>/dev/null && break
    sleep 0.1
  done
  grep -q listening "$err" || fail "the packaged listener did not say it listens"
  run_packaged_tool "$work" --no-window >/dev/null 8>&- || fail "the packaged demo without a window failed"
  wait "$listening" || fail "the packaged listener did not end by itself after six messages"
  unset CHATTERWICK_WINE_RUN_LOCKED
  flock -u 8
  exec 8>&-
  shown=$(tr -d '\r' <"$out")
  printf '%s\n' "$shown"
  [ "$(wc -l <<<"$shown")" -eq 6 ] || fail "the packaged listener showed $(wc -l <<<"$shown") lines, not 6"
  head -n1 <<<"$shown" | grep -qx 'on: Emily' || fail "the listener's first line is not 'on: Emily'"
  tail -n1 <<<"$shown" | grep -q '^off: ' || fail "the listener's last line is not switched off"
  # The install texts show these lines for the demo, as they are printed.
  local text
  for text in INSTALL.en.txt INSTALL.ja.txt; do
    [ "$(tr -d '\r' <"$package/$text" | sed -nE 's/^    ((on|off): .*)$/\1/p')" = "$shown" ] ||
      fail "$text shows the listener's lines for the demo otherwise than it prints them"
  done
}

validate
demonstrate
listen_beside_demo
WINEPREFIX=$CHATTERWICK_WINEPREFIX wineserver -k 2>/dev/null

note "reproducibility: the programs linked and their resources compiled again"
rm -f "$build/bin/chatterwick.dll" "$build/bin/chatterwick-host.exe" "$build/bin/chatterwick-listen.exe"
find "$build" -name '*.rc.res' -not -path "$build/wine-prefix/*" -delete
bash scripts/package.sh --output "$work/second" >/dev/null || fail "the second scripts/package.sh failed"
if cmp -s "$zip" "$work/second/$name.zip"; then
  sha256sum "$zip" "$work/second/$name.zip" | sed "s|$work/||"
else
  fail "two packages of the same sources differ"
fi

if [ $status -eq 0 ]; then
  echo "package: all checks passed ($name.zip)"
else
  echo "package: some checks FAILED" >&2
fi
exit $status
