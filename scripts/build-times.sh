#!/usr/bin/env bash
# Lists the slowest steps of the last build from Ninja's log (compile and link times, in seconds).
# Usage: scripts/build-times.sh [build folder] [how many, default 10]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
count=${2:-10}
log="$build/.ninja_log"
[ -f "$log" ] || { echo "No Ninja log in $build: build first." >&2; exit 1; }
# The log keeps one line per output and build; the newest line of an output wins.
awk -F'\t' '!/^#/ { t[$4] = ($2 - $1) / 1000.0 }
  END { for (o in t) { total += t[o]; printf "%8.1f  %s\n", t[o], o }
        printf "%8.1f  (all steps, CPU seconds)\n", total > "/dev/stderr" }' "$log" |
  sort -rn | head -n "$count"
