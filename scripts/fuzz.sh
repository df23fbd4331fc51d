#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzer build for a while each (default an hour), one after the
# other, each from its checked-in corpus. New inputs and crash reproducers go to a scratch folder,
# never into the source tree.
#   usage: scripts/fuzz.sh [build folder (build-fuzz)] [seconds per target (3600)] [target...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-3600}
shift $(( $# > 2 ? 2 : $# ))
out=${TMPDIR:-/tmp}/torvek-fuzz-$(date +%Y%m%d-%H%M%S)
mkdir -p "$out"
# Each target's replay test names its corpus: read them from CTest, the one list of targets.
mapfile -t replays < <(cd "$build" && ctest -N -V 2>/dev/null | sed -n 's/^[0-9]*: Test command: \(.*_replay\) \(.*\)$/\1 \2/p')
status=0
for line in "${replays[@]}"; do
    replay=${line%% *}
    corpus=${line#* }
    fuzzer=${replay%_replay}
    name=$(basename "$fuzzer")
    if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
    if [ ! -x "$fuzzer" ]; then
        echo "skipped $name: not built ($fuzzer)"
        continue
    fi
    mkdir -p "$out/$name/new" "$out/$name/crashes"
    echo "== $name for ${seconds}s, corpus $corpus"
    if ! (cd "$out/$name/crashes" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
            -print_final_stats=1 "$out/$name/new" "$corpus" > "$out/$name/log" 2>&1); then
        echo "   $name FAILED: see $out/$name/log and $out/$name/crashes"
        status=1
    fi
done
echo "results in $out"
exit $status
