# Shared by the example checks (sourced): playing a session with a plug-in
# through the host simulator and comparing its answers byte for byte.

# play_session <chatterwick-host> <plugin library> <session file>: the JSON
# lines of the session. A Windows tool (.exe) runs under Wine from a folder
# beside it that holds the tool, the DLL and the session side by side, as a
# host keeps its plug-ins.
play_session() {
  local tool=$1 plugin=$2 session=$3 run_dir output
  if [[ $tool == *.exe ]]; then
    run_dir=$(mktemp -d "$(dirname "$tool")/../example-run.XXXXXX")
    cp "$tool" "$plugin" "$session" "$run_dir/"
    output=$(cd "$run_dir" && bash "$examples_here/../../scripts/wine-run.sh" \
      "$run_dir/$(basename "$tool")" --plugin "$(basename "$plugin")" --json --no-window \
      "$(basename "$session")") || { rm -rf "$run_dir"; return 1; }
    rm -rf "$run_dir"
  else
    output=$("$tool" --plugin "$plugin" --json --no-window "$session")
  fi
  printf '%s\n' "$output"
}

# judge_plugin <chatterwick-host> <plugin library> <session file> [check
# options]: the validator's verdict on the plug-in at its default level, with
# the session given as --session; returns the validator's exit status. A
# Windows tool runs under Wine as in play_session.
judge_plugin() {
  local tool=$1 plugin=$2 session=$3 run_dir verdict_status=0
  shift 3
  if [[ $tool == *.exe ]]; then
    run_dir=$(mktemp -d "$(dirname "$tool")/../example-run.XXXXXX")
    cp "$tool" "$plugin" "$session" "$run_dir/"
    (cd "$run_dir" && bash "$examples_here/../../scripts/wine-run.sh" \
      "$run_dir/$(basename "$tool")" check --verbose "$@" --session "$(basename "$session")" \
      "$(basename "$plugin")") || verdict_status=$?
    rm -rf "$run_dir"
  else
    "$tool" check --verbose "$@" --session "$session" "$plugin" || verdict_status=$?
  fi
  return "$verdict_status"
}

# check_verdict <verdict> <exit status> <check>...: the validator passed the
# plug-in, the checks named among its passes; sets status=1 otherwise.
check_verdict() {
  local verdict=$1 verdict_status=$2 check
  shift 2
  [ "$verdict_status" -eq 0 ] || fail "the validator failed the plug-in (exit $verdict_status): $verdict"
  for check in "$@"; do
    printf '%s\n' "$verdict" | tr -d '\r' | grep -q "^$check: pass" || fail "no $check check: $verdict"
  done
}

# The bytes of a text (printf escapes) in a charset, as lower-case hex.
hex_of() { printf '%b' "$1" | iconv -f UTF-8 -t "$2" | od -An -v -tx1 | tr -d ' \n'; }

# check_answers <JSON lines> <expected hex>...: every request's answer as
# expected, in order, and every load and unload returning 1; sets status=1
# and reports what differs otherwise.
check_answers() {
  local output=$1 i step
  shift
  local expected=("$@") answers
  mapfile -t answers < <(printf '%s\n' "$output" | tr -d '\r' |
    sed -n 's/^{"step":"request".*"raw":"\([0-9a-f]*\)"}$/\1/p')
  [ ${#answers[@]} -eq ${#expected[@]} ] || fail "${#answers[@]} answers, not ${#expected[@]}"
  for i in "${!expected[@]}"; do
    [ "${answers[$i]:-}" = "${expected[$i]}" ] ||
      fail "answer $((i + 1)): ${answers[$i]:-none}, expected ${expected[$i]}"
  done
  for step in load unload; do
    printf '%s\n' "$output" | grep -q "^{\"step\":\"$step\".*\"result\":1}" ||
      fail "$step did not return 1"
  done
  if printf '%s\n' "$output" | grep -q '^{"step":"\(load\|unload\)".*"result":[^1]'; then
    fail "a load or unload did not return 1"
  fi
}

fail() { echo "FAIL: $*" >&2; status=1; }
status=0
examples_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
