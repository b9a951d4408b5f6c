#!/usr/bin/env bash
# Sets the machine up, builds the optimised Linux preset and runs the demo: the
# host simulator driving the plug-in library through its exports.
set -euo pipefail

cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release

# The host simulator plays its built-in demo session against the library built
# beside it; any arguments go to it (--help lists them).
exec build/native-release/bin/chatterwick-host "$@"
