#!/usr/bin/env bash
# Sets the machine up, builds the optimised Linux preset and runs the demo: the
# host simulator driving the plug-in library through its exports.
set -euo pipefail

cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release

demo=build/native-release/bin/chatterwick-host
if [ ! -x "$demo" ]; then
  echo "demo: the library is built, but the host simulator ($demo) is not" \
    "part of the project yet; 'bash scripts/test.sh' runs every test."
  exit 0
fi
exec "$demo" "$@"
