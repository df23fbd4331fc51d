#!/usr/bin/env bash
# Builds the libraries and their tests (not the benchmarks) and runs every test. TORVEK_JOBS sets
# the build's parallel jobs (default: one per processor). The benchmarks need a build of their own
# with -DTORVEK_BENCH=ON (README.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# TORVEK_UNITY=ON in the environment compiles each target's sources in unity batches.
options=(-DTORVEK_TESTS=ON -DTORVEK_BENCH=OFF -DTORVEK_UNITY=${TORVEK_UNITY:-OFF})
# CI takes any compiler warning in our own sources as a failure.
if [ -n "${CI:-}" ]; then options+=(-DTORVEK_WERROR=ON); fi
build=$("$top/scripts/setup.sh" "${options[@]}" | tail -n 1)
jobs=${TORVEK_JOBS:-$(nproc)}
echo "Building in $build on $jobs cores: a first build takes about $((60 / jobs + 6)) to $((120 / jobs + 10)) minutes (about half that with TORVEK_UNITY=ON); later builds only rebuild what changed."
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
