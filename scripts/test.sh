#!/usr/bin/env bash
# Builds the libraries and their tests (not the benchmarks) and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
options=(-DTORVEK_TESTS=ON -DTORVEK_BENCH=OFF)
# CI takes any compiler warning in our own sources as a failure.
if [ -n "${CI:-}" ]; then options+=(-DTORVEK_WERROR=ON); fi
build=$("$top/scripts/setup.sh" "${options[@]}" | tail -n 1)
jobs=$(nproc)
echo "Building in $build on $jobs cores: a first build takes about $((60 / jobs + 6)) to $((120 / jobs + 10)) minutes; later builds only rebuild what changed."
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
