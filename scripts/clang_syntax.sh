#!/usr/bin/env bash
# Parses sources with clang (the clang syntax tests of cmake/Torvek.cmake):
#   clang_syntax.sh --batches=[FOLDER] [--changed-only] COMPILER FLAGS... --sources SOURCES...
# FOLDER, when given, is a target's folder of unity batches: each batch is parsed whole, and only
# the sources no batch includes are parsed on their own. With --changed-only (a library's test)
# only the batches and sources that hold what the submission changed are parsed, as
# scripts/check_alone.py counts it; where nothing of the library changed the test is skipped (77).
# Outside a git checkout everything is parsed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
batches=${1#--batches=}
shift
changed_only=
if [ "${1:-}" = --changed-only ]; then
  changed_only=1
  shift
fi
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

if [ -n "$changed_only" ] && changed=$(python3 "$top/scripts/check_alone.py" --list-changed 2>/dev/null); then
  # A file stays when it is, or a batch of it includes, a changed source or a source beside a
  # changed header.
  touched() {
    local source
    while IFS= read -r source; do
      grep -qxF -- "source	$source" <<<"$changed" && return 0
      grep -qxF -- "folder	$(dirname "$source")" <<<"$changed" && return 0
    done
    return 1
  }
  kept=()
  for file in "${files[@]}"; do
    case $file in
      */unity_*_cxx.cxx) sed -n 's/^#include "\(.*\)"$/\1/p' "$file" | touched && kept+=("$file") ;;
      *) printf '%s\n' "$file" | touched && kept+=("$file") ;;
    esac
  done
  if ((${#kept[@]} == 0)); then
    echo "clang_syntax: none of the ${#files[@]} files changed in this submission, skipped"
    exit 77
  fi
  echo "clang_syntax: ${#kept[@]} of ${#files[@]} files hold changes of this submission"
  files=("${kept[@]}")
fi
exec "${command[@]}" "${files[@]}"
