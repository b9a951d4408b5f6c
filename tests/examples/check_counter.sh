#!/usr/bin/env bash
# Plays counter.session with the counter example plug-in through the host
# simulator and checks every answer byte for byte, in the request's charset.
# Usage: check_counter.sh <chatterwick-host> <plugin library>
# A Windows tool (.exe) runs under Wine (session_answers.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session_answers.sh"
tool=$1 plugin=$2

no_content_utf8='PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n'
output=$(play_session "$tool" "$plugin" "$here/counter.session")
check_answers "$output" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: 0:00:00\r\n\r\n' UTF-8)" \
  "$(hex_of "$no_content_utf8" UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nReference0: 1\r\nEvent: OnCounterSecond\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\nValue: 0:00:02\r\n\r\n' SHIFT_JIS)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: 1\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 400 Bad Request\r\nCharset: UTF-8\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: Shift_JIS\r\nValue: 2\r\n\r\n' SHIFT_JIS)" \
  "$(hex_of "$no_content_utf8" UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue:Counter/1.0\r\n\r\n' UTF-8)" \
  "$(hex_of 'PLUGIN/2.0 200 OK\r\nCharset: UTF-8\r\nValue: 1\r\n\r\n' UTF-8)" \
  "$(hex_of "$no_content_utf8" UTF-8)"
[ $status -eq 0 ] && echo "counter: every answer as expected"
exit $status
