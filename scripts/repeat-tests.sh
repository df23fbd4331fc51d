#!/usr/bin/env bash
# Runs chosen tests (ctest names, as `ctest -N` lists them) N times in a row each, pinned to a few
# cores, optionally with every other core kept busy, and prints a table: test, runs, failures,
# slowest run. The output of each failed run is kept in the log folder it names.
#
#   scripts/repeat-tests.sh [-n RUNS] [-c CORES] [--load] [-b BUILD] TEST...
#
#   -n RUNS    runs of each test (default 20)
#   -c CORES   the cores the tests run on, as taskset takes them (default 0,1)
#   --load     keep every other core busy with a spinning process while the tests run
#   -b BUILD   the build folder (default build)
#
# Example: scripts/repeat-tests.sh -n 20 --load contentsetup_scenario_tests glance_scenario_tests
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=20
cores=0,1
load=0
build="$top/build"
tests=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -c) cores=$2; shift 2 ;;
    --load) load=1; shift ;;
    -b) build=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) tests+=("$1"); shift ;;
  esac
done
if [ ${#tests[@]} -eq 0 ]; then
  echo "name at least one test (ctest -N in $build lists them)" >&2
  exit 2
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build" >&2; exit 2; }

logs=$(mktemp -d "${TMPDIR:-/tmp}/repeat-tests.XXXXXX")
spinners=()
stop_load() { for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_load EXIT
# Whether core $1 is in the list the tests run on ("0,1", "0-3,6").
in_cores() {
  local part parts
  IFS=, read -ra parts <<< "$cores"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      (( $1 >= ${part%-*} && $1 <= ${part#*-} )) && return 0
    else
      (( $1 == part )) && return 0
    fi
  done
  return 1
}
if [ "$load" = 1 ]; then
  # One spinning process on each core the tests do not run on.
  for cpu in $(seq 0 $(($(nproc --all) - 1))); do
    in_cores "$cpu" && continue
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    spinners+=($!)
  done
  echo "Loading ${#spinners[@]} other cores."
fi

echo "Running on cores $cores, $runs runs each; failed runs' output in $logs"
declare -A failures slowest
for test in "${tests[@]}"; do
  failures[$test]=0
  slowest[$test]=0
  for run in $(seq 1 "$runs"); do
    began=$(date +%s%N)
    if (cd "$build" && QT_QPA_PLATFORM=offscreen taskset -c "$cores" ctest -R "^${test}\$" --output-on-failure) \
        > "$logs/$test-$run.log" 2>&1 && grep -q "100% tests passed" "$logs/$test-$run.log"; then
      rm -f "$logs/$test-$run.log"
      outcome=passed
    else
      failures[$test]=$((failures[$test] + 1))
      outcome=FAILED
    fi
    took=$((($(date +%s%N) - began) / 1000000))  # ms
    if (( took > slowest[$test] )); then slowest[$test]=$took; fi
    printf '%s run %d/%d %s in %d.%d s\n' "$test" "$run" "$runs" "$outcome" $((took / 1000)) $((took % 1000 / 100))
  done
done

printf '\n| %-36s | %4s | %8s | %11s |\n' test runs failures "slowest (s)"
printf '|%s|%s|%s|%s|\n' "--------------------------------------" "------" "----------" "-------------"
failed=0
for test in "${tests[@]}"; do
  printf '| %-36s | %4d | %8d | %9d.%d |\n' "$test" "$runs" "${failures[$test]}" $((slowest[$test] / 1000)) \
    $((slowest[$test] % 1000 / 100))
  failed=$((failed + failures[$test]))
done
[ "$failed" -eq 0 ]
