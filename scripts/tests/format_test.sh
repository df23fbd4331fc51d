#!/bin/bash
# The layout check on a small repository of its own: only the lines changed since the base count,
# a changed line the rule lays out otherwise fails the check, and the rewrite touches that line
# alone, leaving an old line of the other dialect as it stands; the commit hook checks staged lines.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v git >/dev/null 2>&1 || ! command -v clang-format >/dev/null 2>&1; then
    echo "format_test: no git or clang-format, skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
mkdir -p "$work/scripts/hooks"
cp "$here/../format.sh" "$work/scripts/"
cp "$here/../hooks/pre-commit" "$work/scripts/hooks/"
cp "$here/../../.clang-format" "$work/"
cd "$work" || exit 1
git init -q && git config user.email t@t && git config user.name t
cat > a.cpp <<'CPP'
int f(int x) {
    if (x < 0)
        return 0;
    return x;
}
CPP
git add -A && git commit -qm base
base=$(git rev-parse HEAD)
failed=0
expect() {  # expected-status description command...
    local want=$1 what=$2
    shift 2
    "$@" > "$work.out" 2>&1
    local got=$?
    if ((got != want)); then
        echo "FAIL: $what: exited $got, expected $want"
        cat "$work.out"
        failed=1
    fi
}

expect 0 "nothing changed" bash scripts/format.sh --check --since "$base"

# A new function in the layout of the rule; the old function's two-line if is not a changed line.
cat >> a.cpp <<'CPP'
int g(int x) {
    if (x > 9) return 9;
    return x;
}
CPP
expect 0 "a changed function laid out by the rule" bash scripts/format.sh --check --since "$base"

# A changed line laid out otherwise: the short if's statement on its own line, a pointer's star
# on the name, a tab.
cat >> a.cpp <<'CPP'
int h(int *x) {
	if (!x)
        return 0;
    return *x;
}
CPP
expect 1 "a changed function in the other dialect" bash scripts/format.sh --check --since "$base"
grep -q "int h(int\* x)" "$work.out" || { echo "FAIL: the check did not show the line it refuses"; failed=1; }

# The rewrite lays out the new lines and leaves the base's lines alone.
expect 0 "the rewrite" bash scripts/format.sh --since "$base"
grep -q "^int h(int\* x) {$" a.cpp || { echo "FAIL: the changed line was not laid out"; failed=1; }
grep -q "^    if (!x) return 0;$" a.cpp || { echo "FAIL: the changed short if was not joined"; failed=1; }
grep -q "^    if (x < 0)$" a.cpp || { echo "FAIL: a line outside the change was rewritten"; failed=1; }
expect 0 "after the rewrite" bash scripts/format.sh --check --since "$base"
expect 77 "a base outside the history" bash scripts/format.sh --check --since 0123456789abcdef0123456789abcdef01234567

# The commit hook: a staged line in the other dialect stops the commit, a laid-out one does not.
git add -A && git commit -qm laid-out
printf 'int k(int *x) { return *x; }\n' > b.cpp
git add b.cpp
expect 1 "a staged line in the other dialect" bash scripts/format.sh --check --staged
expect 1 "the commit hook on it" bash scripts/hooks/pre-commit
printf 'int k(int* x) { return *x; }\n' > b.cpp
git add b.cpp
expect 0 "the commit hook on a laid-out line" bash scripts/hooks/pre-commit

rm -f "$work.out"
((failed)) && exit 1
echo "format_test: only changed lines are checked and rewritten"
