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
# Each target's replay test names its program and corpus: read them from the generated CTest
# files, the one list of targets (the replay programs need not be built).
mapfile -t replays < <(find "$build" -name CTestTestfile.cmake -exec sed -n \
    's/^add_test(\[=\[[^]]*_replay\]=\] "\([^"]*\)_replay" "\([^"]*\)")$/\1 \2/p' {} + | sort)
# Undefined behaviour is a finding like a crash: the sanitizer stops the run and libFuzzer keeps
# the input (a caller's own settings win).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
for line in "${replays[@]}"; do
    fuzzer=${line%% *}
    corpus=${line#* }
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
