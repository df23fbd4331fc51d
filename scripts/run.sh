#!/usr/bin/env bash
# Builds everything and starts the main program on the bundled sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$("$top/scripts/setup.sh" | tail -n 1)
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/torvek/torvek" ]; then
  export TORVEK_HOME=${TORVEK_HOME:-$build/sample-home}
  exec "$build/torvek/torvek" "$@"
fi
echo "Everything is built; no program of the suite is built yet (see README.md, 'Not done yet')."
