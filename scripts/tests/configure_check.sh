#!/usr/bin/env bash
# Each build configuration the README documents configures, in a scratch folder of its own:
#   configure_check.sh run|bench-only|sanitize|tsan|pch-off|fuzzers
# "run" is scripts/run.sh's own configure step (its options are not copied here); the others pass
# the README's options to scripts/setup.sh. Exits 77 (skipped) for the fuzzers without clang.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case=$1
export TORVEK_BUILD_DIR
TORVEK_BUILD_DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvek-configure-$case.XXXXXX")
trap 'rm -rf "$TORVEK_BUILD_DIR"' EXIT
setup() { "$top/scripts/setup.sh" "$@" >/dev/null; }
case $case in
  run) bash "$top/scripts/run.sh" --configure-only ;;
  bench-only) setup -DTORVEK_TESTS=OFF -DTORVEK_BENCH=ON ;;
  sanitize) setup -DTORVEK_SANITIZE=ON ;;
  tsan) setup -DTORVEK_TSAN=ON ;;
  pch-off) setup -DTORVEK_PCH=OFF -DTORVEK_BENCH=OFF ;;
  fuzzers)
    if ! command -v clang++ >/dev/null; then
      echo "configure_check: clang++ is not installed, the fuzzers' configuration is skipped"
      exit 77
    fi
    CC=clang CXX=clang++ setup -DTORVEK_FUZZERS=ON ;;
  *) echo "configure_check: unknown case $case" >&2; exit 2 ;;
esac
echo "configure_check: $case configures"
