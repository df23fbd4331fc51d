#!/bin/bash
# The README part of the homes check run on a small tree of its own: a table of cases, each one
# folder README table (its heading and one row) and the top README's fuzz target list, and whether
# the check must accept them. The tree holds lib/x.h, lib/x.cpp, lib/y.h, lib/sub/z.cpp and
# lib/app/main.cpp, and lib/CMakeLists.txt defines the fuzz targets a_fuzz and b_fuzz.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v git >/dev/null 2>&1; then
    echo "check_homes_test: no git, skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/lib/sub" "$work/lib/app"
cp "$here/../check_homes.sh" "$work/scripts/"
touch "$work/lib/x.h" "$work/lib/x.cpp" "$work/lib/y.h" "$work/lib/sub/z.cpp" "$work/lib/app/main.cpp"
cat > "$work/lib/CMakeLists.txt" <<'CMAKE'
# torvek_fuzz(c_fuzz ...) in a comment defines nothing
torvek_fuzz(a_fuzz ENTRY a.cpp LIBS Lib CORPUS corpus)
  torvek_fuzz(b_fuzz ENTRY b.cpp LIBS Lib
              CORPUS corpus)
CMAKE
git -C "$work" init -q

# heading | first cell of the one row | fuzz list of the top README | accepted (1) or refused (0)
cases=(
    'File|`x.h`|`a_fuzz`, `b_fuzz` (note);|1'
    'file|x.h/.cpp|`a_fuzz`, `b_fuzz`;|1'
    'file|x.h / .cpp|`b_fuzz`,\n  `a_fuzz`;|1'
    'File|`x.h/.hpp`|`a_fuzz`, `b_fuzz`;|0'
    'File|`x.*`, `y.h` (and its note)|`a_fuzz`, `b_fuzz`;|1'
    'File|`x.h`, `w.h`|`a_fuzz`, `b_fuzz`;|0'
    'Header|`q.*`|`a_fuzz`, `b_fuzz`;|0'
    'Header / folder|`sub/`|`a_fuzz`, `b_fuzz`;|1'
    'Folder|`nosub/`|`a_fuzz`, `b_fuzz`;|0'
    'File|`x.h`|`a_fuzz`, `b_fuzz`;|1'
    'File|sub/z.cpp|`a_fuzz`, `b_fuzz`;|1'
    'File|z.cpp|`a_fuzz`, `b_fuzz`;|0'
    'the program (app/)|main.cpp|`a_fuzz`, `b_fuzz`;|1'
    'the program (app/)|x.h|`a_fuzz`, `b_fuzz`;|0'
    'Scale|1:100,000|`a_fuzz`, `b_fuzz`;|1'
    'File|`x.h`|`a_fuzz`;|0'
    'File|`x.h`|`a_fuzz`, `b_fuzz`, `c_fuzz`;|0'
    'File|`x.h`|`a_fuzz`, `b_fuzz`; later `d_fuzz` outside the list|1'
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r heading row fuzz accepted <<< "$c"
    printf '# lib\n\n| %s | what |\n|---|---|\n| %s | a row |\n\nAfter the table: `gone.h`.\n' \
        "$heading" "$row" > "$work/lib/README.md"
    printf '# top\n\nThe fuzz targets: %b\nmore text\n' "$fuzz" > "$work/README.md"
    git -C "$work" add -A
    bash "$work/scripts/check_homes.sh" > "$work.out" 2>&1
    status=$?
    if { ((accepted)) && ((status != 0)); } || { ((!accepted)) && ((status != 1)); }; then
        echo "FAIL: table '$heading' row '$row', fuzz list '$fuzz': check exited $status, expected $((accepted ? 0 : 1))"
        cat "$work.out"
        failed=1
    fi
done
# expect refused|accepted WHAT [LINE]: the check on the tree as it stands now refuses it (exit 1,
# printing LINE) or accepts it.
expect() {
    git -C "$work" add -A
    bash "$work/scripts/check_homes.sh" > "$work.out" 2>&1
    local status=$?
    if [[ $1 == refused ]] && { ((status != 1)) || ! grep -qF "$3" "$work.out"; }; then
        echo "FAIL: $2 was not refused"; cat "$work.out"; failed=1
    elif [[ $1 == accepted ]] && ((status != 0)); then
        echo "FAIL: $2 was refused"; cat "$work.out"; failed=1
    fi
}
# A folder of sources with no README in it or above it is refused; its own README lets it pass.
mkdir -p "$work/other"
touch "$work/other/w.cpp"
printf '# lib\n\n| File | what |\n|---|---|\n| `x.h` | a row |\n' > "$work/lib/README.md"
printf '# top\n\nThe fuzz targets: `a_fuzz`, `b_fuzz`;\n' > "$work/README.md"
expect refused "a folder of sources without a README" "other holds sources"
printf '# other\n\n| File | what |\n|---|---|\n| `w.cpp` | a row |\n' > "$work/other/README.md"
expect accepted "a folder with its own README"
# A catch-all that only puts a default in place is refused; one that answers a named error is not.
printf 'int scale() {\n    try { return read(); } catch (...) { return kDefaultScale; }\n}\n' > "$work/lib/x.cpp"
expect refused "a catch-all that only sets a default" "silent catch-all: lib/x.cpp:2"
printf 'int scale() {\n    try { return read(); } catch (...) { return kDataAccessError; }\n}\n' > "$work/lib/x.cpp"
expect accepted "a catch-all answering a named error"
# programkit's README names every header it holds: a header left out of its tables is refused,
# one in a table passes, and the table of a room names its headers through the heading's folder.
mkdir -p "$work/programkit" "$work/geostore/geometry"
touch "$work/programkit/link.h" "$work/programkit/link.cpp" "$work/programkit/splash.h"
printf '# programkit

| File | what |
|---|---|
| link.h | the link |
' > "$work/programkit/README.md"
expect refused "a programkit header named in no table" "programkit/splash.h is named in no file table"
printf '# programkit

| File | what |
|---|---|
| link.h | the link |
| splash.h | the splash |
' \
    > "$work/programkit/README.md"
expect accepted "every programkit header in a table"
touch "$work/geostore/geometry/point.h"
printf '# geostore

| File (geometry/) | what |
|---|---|
| `point.h` | points |
' > "$work/geostore/README.md"
expect accepted "a room's header in the room's table"
printf '# geostore

| File | what |
|---|---|
| `geometry/` | points |
' > "$work/geostore/README.md"
expect refused "a room's header behind its folder's row only" "geostore/geometry/point.h is named in no file table"
rm -f "$work.out"
((failed)) && exit 1
echo "check_homes_test: ${#cases[@]} cases, the floor-plan, catch-all and complete-table pairs as expected"
