#!/usr/bin/env bash
# Parses sources with clang (the clang syntax tests of cmake/Torvek.cmake):
#   clang_syntax.sh --batches=[FOLDER] COMPILER FLAGS... --sources SOURCES...
# FOLDER, when given, is a target's folder of unity batches: each batch is parsed whole, and only
# the sources no batch includes are parsed on their own.
set -euo pipefail
batches=${1#--batches=}
shift
command=()
while [ $# -gt 0 ] && [ "$1" != --sources ]; do
  command+=("$1")
  shift
done
[ $# -gt 0 ] && shift
sources=("$@")
files=()
if [ -n "$batches" ] && compgen -G "$batches/unity_*_cxx.cxx" >/dev/null; then
  files=("$batches"/unity_*_cxx.cxx)
  batched=$(sed -n 's/^#include "\(.*\)"$/\1/p' "${files[@]}")
  for source in "${sources[@]}"; do
    grep -qxF -- "$source" <<<"$batched" || files+=("$source")
  done
else
  files=("${sources[@]}")
fi
exec "${command[@]}" "${files[@]}"
