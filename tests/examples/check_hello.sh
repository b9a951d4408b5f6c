#!/usr/bin/env bash
# Plays hello.session with the hello example plug-in through the host
# simulator and checks every answer byte for byte, in the request's charset;
# then judges the plug-in with the validator at its default level, with its
# own ID and the same session.
# Usage: check_hello.sh <chatterwick-host> <plugin library>
# A Windows tool (.exe) runs under Wine (session_answers.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session_answers.sh"
tool=$1 plugin=$2

output=$(play_session "$tool" "$plugin" "$here/hello.session")
check_answers "$output" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: Hello, みどり\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\nValue: Hello, みどり\r\n\r\n' SHIFT_JIS)" \
  "$(hex_of 'PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Hello/1.0\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n' SHIFT_JIS)"
verdict_status=0
verdict=$(judge_plugin "$tool" "$plugin" "$here/hello.session" --id hello) || verdict_status=$?
check_verdict "$verdict" "$verdict_status" own-ids session
[ $status -eq 0 ] && echo "hello: every answer as expected; $(printf '%s\n' "$verdict" | tail -n1)"
exit $status
