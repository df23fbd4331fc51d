#!/usr/bin/env bash
# Builds the libraries and their tests (not the benchmarks) and runs every test. TORVEK_JOBS sets
# the build's parallel jobs (default: one per processor). The benchmarks need a build of their own
# with -DTORVEK_BENCH=ON (README.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each target's sources compile in unity batches, about half the time of a first build;
# TORVEK_UNITY=OFF in the environment compiles every source alone.
options=(-DTORVEK_TESTS=ON -DTORVEK_BENCH=OFF -DTORVEK_UNITY=${TORVEK_UNITY:-ON})
# CI takes any compiler warning in our own sources as a failure.
if [ -n "${CI:-}" ]; then options+=(-DTORVEK_WERROR=ON); fi
build=$("$top/scripts/setup.sh" "${options[@]}" | tail -n 1)
jobs=${TORVEK_JOBS:-$(nproc)}
echo "Building in $build on $jobs cores: a first build takes about $((50 / jobs + 1)) to $((90 / jobs + 3)) minutes (about twice that with TORVEK_UNITY=OFF); later builds only rebuild what changed."
cmake --build "$build" -j "$jobs"
cd "$build"
# A fresh build has no record of how long each test runs, and ctest would start the tests in the
# order the folders declare them: on two cores the longest scenario tests then started among the
# last and ran on alone. The record is seeded with a full run's figures (scripts/test-costs.txt),
# so the longest start first; later runs keep their own.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$top/scripts/test-costs.txt" "$costs"
fi
# The run leaves nothing behind: its tests make their folders in a temporary folder of its own,
# and once they are over no program they started may still run, no folder of theirs may be left
# there and nothing may have been written into the user's own folders (their configuration,
# desktop registrations, documents; scripts/check_leftovers.sh). Any of that fails the run, even when every test passed.
run=$(mktemp -d "${TMPDIR:-/tmp}/torvek-run-XXXXXX")
chmod 755 "$run"  # a test run again as an ordinary user makes its folder here
"$top/scripts/check_leftovers.sh" --begin "$run"
status=0
TMPDIR=$run ctest --output-on-failure -j "$jobs" || status=$?
if ! "$top/scripts/check_leftovers.sh" "$build" "$run"; then
  echo "The tests left the above behind (the run's folder $run is kept)." >&2
  exit 1
fi
if [ -d "$run/torvek-pictures" ]; then
  echo "The pictures of the failed comparisons are in $run/torvek-pictures." >&2
else
  rm -rf "$run"
fi
exit $status
