#!/usr/bin/env bash
# Sets the machine up, builds the optimised Linux preset and runs the demo: the
# host simulator driving the plug-in library through its exports.
set -euo pipefail

cd "$(dirname "$0")/.."
# Only the program's output goes to standard output (so that --demo > file and
# --json give just that); everything of the build goes to standard error. Only
# the program and the plug-in it loads are built, not the tests and benchmarks.
bash scripts/setup.sh >&2
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target chatterwick-host >&2

# The host simulator plays its built-in demo session against the library built
# beside it; any arguments go to it (--help lists them).
exec build/native-release/bin/chatterwick-host "$@"
