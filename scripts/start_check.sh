#!/usr/bin/env bash
# Starts each named program of BIN once on its own copy of the sample home and checks that it shows
# a window and ends cleanly when asked (scripts/run.sh --start-check):
#   start_check.sh BIN SAMPLE_HOME PROGRAM...
# Each program reports what it shows through the tests' report file (platform/ui/test_report.h):
# its first top-level window is the sign it started. A start failure's message box, or no window
# within a minute, fails it; so does an end other than exit code 0 within half a minute of SIGTERM.
set -euo pipefail
bin=$1
sample=$2
shift 2
if [ -z "${DISPLAY:-}" ] && [ -z "${TORVEK_START_CHECK_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "start check: no display and no xvfb-run" >&2; exit 1; }
  export TORVEK_START_CHECK_X=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$bin" "$sample" "$@"
fi
[ -d "$sample" ] || { echo "start check: no sample home at $sample" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1
failed=0
for program in "$@"; do
  if [ ! -x "$bin/$program" ]; then
    echo "start check: $program FAILED: not built in $bin"
    failed=$((failed + 1))
    continue
  fi
  home="$work/$program-home"
  cp -a "$sample" "$home"
  report="$work/$program.report"
  : >"$report"
  started=$(date +%s%N)
  TORVEK_HOME="$home" TORVEK_TEST_REPORT="$report" TORVEK_TEST_PROBE=1 \
    "$bin/$program" >"$work/$program.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 600); do
    if grep -q '^message-box ' "$report"; then break; fi
    shown=$(grep -m1 '^window ' "$report" || true)
    [ -n "$shown" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  tenths=$((($(date +%s%N) - started) / 100000000))
  code=0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "start check: $program did not end within 30 s of SIGTERM"
    fi
  fi
  wait "$pid" || code=$?
  box=$(grep -m1 '^message-box ' "$report" || true)
  if [ -n "$shown" ] && [ -z "$box" ] && [ "$code" -eq 0 ]; then
    title=$(cut -d' ' -f7- <<<"$shown")
    echo "start check: $program ok (window \"$title\" after $((tenths / 10)).$((tenths % 10)) s, ended with 0)"
  else
    failed=$((failed + 1))
    echo "start check: $program FAILED (${box:-${shown:-no window shown}}; exit code $code)"
    tail -n 20 "$work/$program.log" | sed 's/^/  | /'
  fi
done
echo "start check: $(($# - failed)) of $# programs started and ended cleanly"
[ "$failed" -eq 0 ]
