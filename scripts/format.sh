#!/bin/bash
# The layout rule (.clang-format) on the lines the submission changed, so the tree converges on
# one layout without a rewrite of everything at once. The submission is what changed (committed or
# not) since the base commit that scripts/check_alone.py names: the newest commit made more than
# four hours before HEAD's own.
#
#   scripts/format.sh            rewrites the changed lines that the rule lays out otherwise
#   scripts/format.sh --check    lists them and exits 1 when there are any (the CI check)
#   scripts/format.sh [--check] --since COMMIT    against another base
#   scripts/format.sh --check --staged            the staged lines against HEAD (the commit hook)
#
# Exits 77 (skipped) without git-clang-format, outside a git checkout, or when the base commit is
# not in the clone's history (a shallow clone).
set -u
cd "$(dirname "$0")/.." || exit 1
check=0
base=
staged=()
while (($#)); do
    case $1 in
    --check) check=1 ;;
    --since) base=$2; shift ;;
    --staged) staged=(--staged); base=HEAD ;;
    *) echo "usage: format.sh [--check] [--since COMMIT | --staged]" >&2; exit 2 ;;
    esac
    shift
done
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: not a git checkout, skipped"
    exit 77
fi
tool=$(command -v git-clang-format || command -v git-clang-format-14 || true)
if [[ -z $tool ]] || ! command -v clang-format >/dev/null 2>&1; then
    echo "format: clang-format is not installed (debian-packages.txt lists it), skipped"
    exit 77
fi
[[ -n $base ]] || base=$(python3 scripts/check_alone.py --print-base)
if [[ -z $base ]] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo "format: the base commit ${base:-(none)} is not in this clone's history, skipped"
    exit 77
fi
if ((check)); then
    out=$("$tool" --binary "$(command -v clang-format)" --extensions h,cpp --diff "$base" "${staged[@]}" -- . 2>&1)
    if [[ -z $out || $out == *"no modified files to format"* || $out == *"did not modify any files"* ]]; then
        echo "format: every line changed since ${base:0:12} is laid out by the rule"
        exit 0
    fi
    echo "$out"
    echo "format: the lines above, changed since ${base:0:12}, are not laid out by .clang-format; run scripts/format.sh"
    exit 1
fi
"$tool" --binary "$(command -v clang-format)" --extensions h,cpp -f "$base" "${staged[@]}" -- .
