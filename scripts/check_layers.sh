#!/bin/bash
# No folder includes a folder built after it. The building order is the top CMakeLists.txt's
# TORVEK_FOLDERS, with platform/ in its own layers' order (platform/CMakeLists.txt); a file belongs
# to the deepest of those folders that holds it, so each testing/ subfolder listed there ranks where
# it stands and the rest of testing/ ranks right after platform. A folder's own tests (files under a
# tests/ folder) may also include the testing/ subfolders listed right after that folder: those hold
# the fixtures made for them, which need the folder built first. A few known crossings still to be
# undone are listed below with why; any other include of a later folder fails the check.
#
# Inside a folder built as one (torvek/app) the subfolders have an order of their own, listed below
# top down: a subfolder includes only from subfolders of later slots, and the subfolders of one slot
# include none of each other. The folder's tests/ and what it does not list stand outside that order.
#
# Two more figures are held here: no two top-level folders include each other (the test helpers
# aside), and the folders named below keep their floor plan (no file pair that includes each other,
# at most so many files at the root).
#
# Run from anywhere in a git checkout. Exits 0 when the order holds, 1 when it does not, and 77
# (skipped) outside a git checkout, e.g. in a source tarball.
set -u
cd "$(dirname "$0")/.." || exit 1
if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_layers: not a git checkout, skipped"
    exit 77
fi

folders=$(sed -n '/^set(TORVEK_FOLDERS/,/)/p' CMakeLists.txt | tr -d '()' | sed 's/set//; s/TORVEK_FOLDERS//')
layers=$(sed -n 's/^foreach(layer \(.*\))$/\1/p' platform/CMakeLists.txt)
order=()
for f in $folders; do
    if [[ $f == platform ]]; then
        for l in $layers; do order+=("platform/$l"); done
    else
        order+=("$f")
    fi
done

# Known crossings, each an extended regular expression over "<file>><folder it includes>", with
# why it is still there.
known=(
    # Platform's own tests use the generic test helpers, which are built after the whole of it.
    '^platform/.*/tests/.*>testing$'
    # Scenario tests start the programs on the sample home, which is built after the programs.
    '^(torvek|navpilot|installers)/.*/tests/.*>sample$'
    # The failure table starts every program of the suite; NavPilot's row needs a home with a guided
    # route, made by NavPilot's own test fixture (linked by name, built after torvek).
    '^torvek/app/tests/program_failure_table_test[.]cpp>navpilot$'
    # A test of the registry reads it back through the profile functions above it.
    '^platform/registry/tests/.*>platform/profile$'
    # The byte helpers are header-only and live in framework, one layer above the message frames.
    '^platform/ipc/(frame|call_channel)[.]cpp>platform/framework$'
    # A folder's own benchmark shares the benchmarks' temporary-folder helper.
    '^[a-z]+/bench/.*>bench$'
)

# Subfolder orders: "<folder>:" and its slots top down, the subfolders of one slot joined by commas.
inner=(
    # The program, its frame, the frame's bars and panes, the views, the dialogs, and what the frame
    # hands its views (the host interface, the view kinds, the views' object-model base, the commands
    # they share with the frame).
    'torvek/app: program frame bars,infochip mapview,cardview,webview dialogs viewhost'
)

git grep -n -E '^#include "[a-z_]+/' -- '*.h' '*.cpp' |
    awk -v order="${order[*]}" -v known="$(printf '%s\n' "${known[@]}")" \
        -v inner="$(printf '%s\n' "${inner[@]}")" '
    BEGIN {
        m = split(inner, specs, "\n")
        for (i = 1; i <= m; ++i) {
            if (specs[i] == "") continue
            s = split(specs[i], slots, " ")
            parent = slots[1]; sub(/:$/, "", parent)
            parents[parent] = 1
            for (j = 2; j <= s; ++j) {
                c = split(slots[j], subs, ",")
                for (l = 1; l <= c; ++l) innerRank[parent "/" subs[l]] = j
            }
        }
        n = split(order, o, " ")
        for (i = 1; i <= n; ++i) {
            rank[o[i]] = i
            # The fixtures of a folder: the testing/ subfolders that follow it directly.
            if (o[i] !~ /^testing\//) owner = o[i]
            else if (i > 1 && (o[i - 1] == owner || fixtureOf[o[i - 1]] == owner)) fixtureOf[o[i]] = owner
        }
        k = split(known, allowed, "\n")
    }
    function unit(path,    best, u) {
        best = ""
        for (u in rank)
            if (index(path, u "/") == 1 && length(u) > length(best)) best = u
        return best
    }
    # The subfolder of a folder with an order of its own that holds path; empty for none listed.
    function innerUnit(path,    p, rest) {
        for (p in parents)
            if (index(path, p "/") == 1) {
                rest = substr(path, length(p) + 2)
                if (index(rest, "/") == 0) return ""
                rest = p "/" substr(rest, 1, index(rest, "/") - 1)
                return (rest in innerRank) ? rest : ""
            }
        return ""
    }
    function allowedCrossing(file, to,    i) {
        for (i = 1; i <= k; ++i)
            if ((file ">" to) ~ allowed[i]) return 1
        return 0
    }
    {
        file = $0; sub(/:.*/, "", file)
        target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        innerFrom = innerUnit(file); innerTo = innerUnit(target)
        if (innerFrom != "" && innerTo != "" && innerFrom != innerTo && innerRank[innerTo] <= innerRank[innerFrom] &&
            !allowedCrossing(file, innerTo)) {
            print "layering: " $0 "  (" innerFrom (innerRank[innerTo] == innerRank[innerFrom] ? " shares a slot with " : " comes after ") innerTo ")"
            bad = 1
        }
        from = unit(file); to = unit(target)
        if (from == "" || to == "" || from == to) next
        if (rank[to] <= rank[from]) next
        if (file ~ /(^|\/)tests\// && fixtureOf[to] == from) next
        if (allowedCrossing(file, to)) next
        print "layering: " $0 "  (" from " is built before " to ")"
        bad = 1
    }
    END { exit bad }'
status=$?

# Reads "<from> <to> <what shows it>" lines and prints each pair of names found both ways, as
# "<kind>: <a> and <b> include each other"; exits 1 when there is one.
mutual_pairs() {
    awk -v kind="$1" '
        $1 != $2 && !(($1, $2) in seen) { shown = $0; sub(/^[^ ]+ [^ ]+ /, "", shown); seen[$1, $2] = shown }
        END {
            for (pair in seen) {
                split(pair, ft, SUBSEP)
                if (ft[1] < ft[2] && ((ft[2], ft[1]) in seen)) {
                    print kind ": " ft[1] " and " ft[2] " include each other (" seen[pair] "; " seen[ft[2], ft[1]] ")"
                    bad = 1
                }
            }
            exit bad
        }'
}

# No two top-level folders include each other. The test helpers (testing/) stand aside, and so do a
# folder's own tests/ and bench/ files: they may reach fixtures, benchmarks' helpers and the sample
# home built after the folder. A subfolder listed in the building order as a folder of its own still
# counts under its top-level name, so one program's folder never holds what another links.
git grep -n -E '^#include "[a-z_]+/' -- '*.h' '*.cpp' ':!*/tests/*' ':!tests/*' ':!*/bench/*' ':!bench/*' |
    awk '{
        file = $0; sub(/:.*/, "", file)
        target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        from = file; sub(/\/.*/, "", from)
        to = target; sub(/\/.*/, "", to)
        if (from != "testing" && to != "testing") print from, to, file " includes " target
    }' | mutual_pairs "top-level pair" || status=1

# Folders whose files include each other nowhere: a header and its source count as one file, and
# no two such files of the folder (its tests aside) include each other.
acyclic=(geostore)
for folder in "${acyclic[@]}"; do
    git grep -n -E '^#include "'"$folder"'/' -- "$folder/*.h" "$folder/*.cpp" ":!$folder/*tests/*" |
        awk '{
            file = $0; sub(/:.*/, "", file)
            target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
            from = file; sub(/\.(h|cpp)$/, "", from)
            to = target; sub(/\.h$/, "", to)
            print from, to, file " includes " target
        }' | mutual_pairs "file pair" || status=1
done

# Folders whose root holds at most so many files (their rooms hold the rest): "<folder> <most>".
capped=('geostore 24')
for entry in "${capped[@]}"; do
    read -r folder most <<< "$entry"
    count=$(git ls-files -- "$folder/" | grep -c "^$folder/[^/]*$")
    if ((count > most)); then
        echo "floor plan: $folder/ holds $count files at its root, at most $most"
        status=1
    fi
done

if ((status)); then
    echo "check_layers: a folder includes a folder built after it or one that includes it, or a floor plan is broken"
    exit 1
fi
echo "check_layers: no folder includes a folder built after it nor one that includes it, and the floor plans hold"
