#!/usr/bin/env bash
# Plays hello.session with the hello example plug-in through the host
# simulator and checks every answer byte for byte, in the request's charset;
# then judges the plug-in with the validator at its default level, with its
# own ID and the same session.
# Usage: check_hello.sh <chatterwick-host> <plugin library>
# A Windows tool (.exe) runs under Wine from a folder of its build tree that
# holds the tool and the DLL side by side, as a host keeps its plug-ins.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 plugin=$2
verdict_status=0

if [[ $tool == *.exe ]]; then
  run_dir=$(mktemp -d "$(dirname "$tool")/../example-run.XXXXXX")
  trap 'rm -rf "$run_dir"' EXIT
  cp "$tool" "$plugin" "$here/hello.session" "$run_dir/"
  output=$(cd "$run_dir" && bash "$here/../../scripts/wine-run.sh" "$run_dir/$(basename "$tool")" \
    --plugin "$(basename "$plugin")" --json --no-window hello.session)
  verdict=$(cd "$run_dir" && bash "$here/../../scripts/wine-run.sh" "$run_dir/$(basename "$tool")" \
    check --id hello --session hello.session "$(basename "$plugin")") || verdict_status=$?
else
  output=$("$tool" --plugin "$plugin" --json --no-window "$here/hello.session")
  verdict=$("$tool" check --id hello --session "$here/hello.session" "$plugin") || verdict_status=$?
fi

# The bytes of a text (printf escapes) in a charset, as lower-case hex.
hex_of() { printf '%b' "$1" | iconv -f UTF-8 -t "$2" | od -An -v -tx1 | tr -d ' \n'; }

expected=(
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: Hello, みどり\r\n\r\n' UTF-8)"
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\nValue: Hello, みどり\r\n\r\n' SHIFT_JIS)"
  "$(hex_of 'PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n' UTF-8)"
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Hello/1.0\r\n\r\n' UTF-8)"
  "$(hex_of 'PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n' SHIFT_JIS)"
)
mapfile -t answers < <(printf '%s\n' "$output" | tr -d '\r' |
  sed -n 's/^{"step":"request".*"raw":"\([0-9a-f]*\)"}$/\1/p')

status=0
fail() { echo "FAIL: $*" >&2; status=1; }
[ ${#answers[@]} -eq ${#expected[@]} ] || fail "${#answers[@]} answers, not ${#expected[@]}"
for i in "${!expected[@]}"; do
  [ "${answers[$i]:-}" = "${expected[$i]}" ] ||
    fail "answer $((i + 1)): ${answers[$i]:-none}, expected ${expected[$i]}"
done
for step in load unload; do
  printf '%s\n' "$output" | grep -q "^{\"step\":\"$step\".*\"result\":1}" || fail "$step did not return 1"
done
[ "$verdict_status" -eq 0 ] || fail "the validator judged hello (exit $verdict_status): $verdict"
printf '%s\n' "$verdict" | grep -q '^own-ids: pass' || fail "no own-ids check: $verdict"
printf '%s\n' "$verdict" | grep -q '^session: pass' || fail "no session check: $verdict"
[ $status -eq 0 ] && echo "hello: every answer as expected; $(printf '%s\n' "$verdict" | tail -n1)"
exit $status
