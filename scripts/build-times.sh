#!/usr/bin/env bash
# Where a build's time goes, from Ninja's log: CPU-seconds by kind of step (unity batches, single
# sources, precompiled headers, links, other), split between the product and its tests, then the
# slowest targets and the slowest steps. Not a test: run it after a full build to see what to make
# cheaper, and compare two builds' totals before and after a change to the build.
# Usage: scripts/build-times.sh [build folder] [how many rows, default 10]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
count=${2:-10}
log="$build/.ninja_log"
[ -f "$log" ] || { echo "No Ninja log in $build: build first." >&2; exit 1; }
exec python3 - "$log" "$count" <<'EOF'
import collections, re, sys

log, count = sys.argv[1], int(sys.argv[2])
# The log keeps one line per output and build; the newest line of an output wins. Steps with
# several outputs (a moc run, a resource compile) are listed once per output: count each command
# once, by its hash.
steps = {}
for line in open(log, encoding="utf-8", errors="replace"):
    if line.startswith("#"):
        continue
    parts = line.rstrip("\n").split("\t")
    if len(parts) < 5:
        continue
    start, end, _, output, digest = parts[:5]
    steps[digest] = (output, (int(end) - int(start)) / 1000.0)

def kind(output):
    if output.endswith(".gch"):
        return "precompiled header"
    if "/Unity/unity_" in output:
        return "unity batch"
    if output.endswith(".o"):
        return "single source"
    if re.search(r"\.(so|a)$", output) or "/" not in output or "." not in output.rsplit("/", 1)[-1]:
        return "link"
    return "other"

def target(output):
    found = re.search(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", output)
    if found:
        return found.group(1)
    name = output.rsplit("/", 1)[-1]
    return re.sub(r"^lib|\.(so|a)$", "", name)

def side(output):
    # Tests: everything in a tests/ folder, the shared test helpers of testing/, the corpus replays.
    if "/tests/" in output or output.startswith("testing/") or "_replay" in output or "TorvekPch_test" in output:
        return "tests"
    return "product"

by_kind = collections.defaultdict(float)
by_side = collections.defaultdict(float)
by_target = collections.defaultdict(float)
total = 0.0
for output, seconds in steps.values():
    total += seconds
    by_kind[(side(output), kind(output))] += seconds
    by_side[side(output)] += seconds
    by_target[target(output)] += seconds

print(f"{total:9.1f} CPU-seconds in {len(steps)} steps ({log})")
for name in ("product", "tests"):
    share = by_side[name] / total * 100 if total else 0
    print(f"{by_side[name]:9.1f}  {name} ({share:.0f} %)")
    for (s, k), seconds in sorted(by_kind.items(), key=lambda item: -item[1]):
        if s == name:
            print(f"{seconds:9.1f}    {k}")
print(f"\nSlowest targets (all their steps):")
for name, seconds in sorted(by_target.items(), key=lambda item: -item[1])[:count]:
    print(f"{seconds:9.1f}  {name}")
print(f"\nSlowest steps:")
for output, seconds in sorted(steps.values(), key=lambda item: -item[1])[:count]:
    print(f"{seconds:9.1f}  {output}")
EOF
