#!/bin/bash
# One home per facility: each rule below names a facility, how a copy of it reads, and the one file
# allowed to hold it. A rule may also list known copies still to be folded into the home, each
# with why it is still there; a copy anywhere else fails the check. Sources under tests/ folders
# are left out (a test spells its expected values out), and so is a match inside a // comment.
# The READMEs' file tables and fuzz target list are checked against the tree the same way (below):
# a file they name must exist, and the fuzz list must name every fuzz target and no other.
#
# Run from anywhere in a git checkout. Exits 0 when every rule holds, 1 when one does not, and 77
# (skipped) outside a git checkout, e.g. in a source tarball.
set -u
cd "$(dirname "$0")/.." || exit 1
if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_homes: not a git checkout, skipped"
    exit 77
fi

failed=0
sources=('*.h' '*.cpp' ':!*/tests/*' ':!tests/*')

# rule NAME PATTERN HOME [KNOWN...]: fails for each code line matching PATTERN (an extended
# regular expression) outside HOME and the KNOWN files.
rule() {
    local name=$1 pattern=$2 home=$3
    shift 3
    local hit file text allowed
    while IFS= read -r hit; do
        file=${hit%%:*}
        text=${hit#*:*:}
        # A // comment ends the code; a link's "://" does not.
        [[ $text == *//* ]] && text=$(sed -E 's#(^|[^:])//.*#\1#' <<<"$text")
        [[ $text =~ ^[[:space:]]*\* ]] && continue
        grep -qE -e "$pattern" <<<"$text" || continue
        allowed=0
        for known in "$home" "$@"; do [[ $file == "$known" ]] && allowed=1; done
        ((allowed)) && continue
        echo "$name: $hit"
        echo "    (its home is $home)"
        failed=1
    done < <(git grep -n -E -e "$pattern" -- "${sources[@]}")
}

# The coordinate unit, 1/256 of an arc-second, by name.
rule "coordinate unit" '(^|[^0-9B])(921600|15360)([^0-9]|$)' geostore/coord_unit.h \
    platform/serial/serial_port_engine.cpp  # 921600 there is a baud rate

# Days from a civil date and back.
rule "civil-date arithmetic" '146097|719468' platform/framework/civil_date.h

# Ellipsoid constants: semi-major axes and flattenings of Bessel 1841 and WGS 84, and the Hubeny
# formula's Bessel constants.
rule "ellipsoid constants" '6377397|6378137|6356078|6334834|0\.006674|0\.00669447|0\.003342773|0\.003352810' \
    geostore/geometry/tk_point.cpp \
    geostore/geodesy.cpp `# the area projection's own set, which area results depend on` \
    positioning/common/datum.cpp `# the datum shift's pair of ellipsoids` \
    spotdirs/common/facility_query.cpp  # the search box around a point, on the Bessel axis itself

# Big- and little-endian fields: a byte shifted into or out of the top of a 32-bit word by hand.
rule "hand-assembled byte order" '\] *[)}]* *<< *24|uint8_t>?\( *[A-Za-z_][A-Za-z0-9_.]*(\[[^]]*\])? *>> *24 *\)' \
    platform/framework/little_endian.h platform/framework/big_endian.h \
    geofetch/tkcontrol/raster_block.cpp  # the first letter of a tag, not a field

# Qt's own words in Japanese: the one translation every program loads at start.
rule "Qt translation" 'QTranslator|installTranslator' platform/ui/qt_translations.cpp

# A map scale's name is made by one rule per program's naming, beside the scale levels.
rule "scale names" '"(1/[0-9]+万?|全国図|詳細図)"' geostore/scale_level.cpp

# The map position's tk link is written and read in one place.
rule "map position link" 'tk://torvek/map/pos' appservices/tk_link.h \
    sample/sample_home.cpp  # the sample's web pages link to the map in their own HTML

# Printer codes of page settings, one name per value.
rule "printer codes" '(^|[^A-Za-z0-9_])(kPaper|kOrientation)[A-Za-z0-9]* *= *[0-9]' platform/docview/printer_codes.h

# The map view's update hints go by name; a bare number handed to a view's update says nothing.
rule "map-view update hints" '(updateSelf *\( *\{|UpdateAllViews *\( *[A-Za-z_]+ *,) *[0-9]' \
    torvek/app/mapview/map_view_hints.h

# Four-character tags are made by tagLE / tagBE beside the byte readers.
rule "tag maker" '(uint32_t|int) +(tagOf|makeTag|mapTag|momTag|fourcc)\(' platform/framework/little_endian.h \
    platform/framework/big_endian.h

# File choosers: one request run by ui::chooseFiles, answered in tests through its one hook; no
# file dialog made by hand, no chooser type of a dialog's own.
rule "file chooser" 'QFileDialog +[A-Za-z_]+[({]|QFileDialog::get[A-Z]|new QFileDialog|(Chooser|FileDialogHook) *= *std::function<std::(string|vector<std::string>|optional<std::string>)' \
    platform/ui/runners.cpp

# Component categories by their GUIDs: the system's standard ones beside the COM layer, the spot
# directories' in their contract.
rule "standard category" '7DD9580[12]-9882' platform/com/standard_categories.h
rule "directory category" 'BBE47DD0-6E22|BDDE1220-5C48|DC2DEC40-9502' appservices/spot_directory.h

# ProgIDs are written once, in a class's info or its deliverable's ids header; callers include it.
progid='"(SpotDirectoryService|PositioningDevice|RecGrid|CARTIX32|SITRIX32|Torvek[A-Za-z]*)\.[A-Za-z0-9]+\.[0-9]+"'
while IFS= read -r hit; do
    file=${hit%%:*}
    text=${hit#*:*:}
    text=${text%%//*}
    grep -qE -e "$progid" <<<"$text" || continue
    [[ $file == *_ids.h || $text =~ progId\ *=|ClassInfo|TORVEK_SPOT_DIRECTORY ]] && continue
    case $file in
    # The test receivers' table is their class infos.
    testing/positioning/test_positioning.h)
        continue ;;
    esac
    echo "ProgID: $hit"
    echo "    (its home is the class's info or its deliverable's ids header)"
    failed=1
done < <(git grep -n -E -e "$progid" -- "${sources[@]}")

# A catch-all that swaps a failure for a default must say so: its body holds a comment saying why,
# a report (a message box or line, a log line, the event guard), a rethrow or the exception kept to
# rethrow, a named fallback function, or an error code it answers (an HRESULT, false, a null pointer,
# a value named as an error: kDataAccessError, kFileNotOpenable, PATHERROR_UNKNOWN; a failure flag
# set). A plain default (`value = kDefaultScale;`) is not enough. Test sources spell their own
# fallbacks out.
while IFS= read -r hit; do
    echo "silent catch-all: $hit"
    echo "    (say in a comment why nothing is reported, report it, or answer an error code)"
    failed=1
done < <(git ls-files -z -- "${sources[@]}" ':!testing/*' ':!bench/*' | python3 -c '
import re, sys
said = re.compile(r"//|/\*|\bthrow\b|current_exception|[Rr]eport\w*\s*\(|\b[Ll]og\w*\s*\(|\w*[Ww]arn\w*\s*\(|"
                  r"qWarning|qCritical|std::cerr|fprintf|guarded|\w*[Mm]essage\w*\s*\(|[Rr]esultFromCurrentException|"
                  r"\w*[Ee]rror\w*\s*\(|\w*[Ff]allback\w*\s*\(|\b(?:[A-Z]+_)?E_[A-Z_]+|\b[A-Z]+ERROR_[A-Z_]+|S_FALSE|"
                  r"return false|return nullptr|return std::nullopt|\bk\w*(?:Error|Fail|Invalid|Exception|Not[A-Z]|No[A-Z])\w*|"
                  r"\b\w*[Ff]ail\w*\s*=\s*true|abort|terminate")
for name in sys.stdin.read().split("\0"):
    if not name:
        continue
    text = open(name, encoding="utf-8", errors="replace").read()
    for m in re.finditer(r"catch\s*\(\s*\.\.\.\s*\)\s*\{", text):
        depth, at = 1, m.end()
        while depth and at < len(text):
            depth += {"{": 1, "}": -1}.get(text[at], 0)
            at += 1
        if not said.search(text[m.end():at - 1]):
            print("%s:%d" % (name, text.count("\n", 0, m.start()) + 1))
')

# A header's name says what it holds: two folders hold headers of one name only where each is the
# same kind of thing in its own program or layer (a program's main frame, a library's result codes).
shared_header_names="coordinate_text.h main_frame.h main_window.h install_progress.h placeholder_art.h
    spot_directory.h result_codes.h record_query.h page_text.h object_path.h frame.h file_helpers.h
    exceptions.h document.h automation.h attrib_table.h"
while IFS= read -r name; do
    [[ " $(echo $shared_header_names) " == *" $name "* ]] && continue
    echo "header name: $name is the name of several headers: $(git ls-files "*/$name" "$name" | grep -v -e '/tests/' -e '^testing/' | tr '\n' ' ')"
    echo "    (name each after what it holds, or add the name to shared_header_names with why)"
    failed=1
done < <(git ls-files '*.h' | grep -v -e '/tests/' -e '^testing/' | sed 's#.*/##' | sort | uniq -d)

# The READMEs hold no names of what is gone. A folder README's file table (a table whose first
# heading is "File", "Header", "Folder" or the like, or names a subfolder as in "the program (app/)")
# lists in its first column files and folders that exist below that README's folder: "x.h/.cpp"
# names both, "x.*" at least one match, "dir/" a folder; several names are separated by commas and a
# note in parentheses is left out.
drifted=0
# Prints "README|line|base|name" for each name of each file table of the READMEs given.
table_names() {
    awk '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        FNR == 1 { intable = 0 }
        /^\|/ {
            split($0, cells, "|")
            first = trim(cells[2])
            if (intable == 0) { heading = first; intable = 1; next }
            if (intable == 1) {
                intable = 2; base = ""; listed = 0
                if (first !~ /^:?-+:?$/) { intable = 3; next }
                h = heading; gsub(/`/, "", h)
                if (match(h, /\([^()]*\/\)/)) { base = substr(h, RSTART + 1, RLENGTH - 3); listed = 1 }
                else if (tolower(h) ~ /^(more )?(file|files|header|headers|folder|folders)( *\/ *(file|header|folder)s?)?$/) listed = 1
                next
            }
            if (intable == 2 && listed) {
                cell = first; gsub(/`/, "", cell); gsub(/\([^()]*\)/, "", cell)
                n = split(cell, names, ",")
                for (i = 1; i <= n; i++) {
                    name = trim(names[i])
                    if (name != "") print FILENAME "|" FNR "|" base "|" name
                }
            }
            next
        }
        { intable = 0 }
    ' "$@"
}
readmes=()
while IFS= read -r readme; do readmes+=("$readme"); done < <(git ls-files -- '*README.md' 'README.md')
declare -A named=()
while IFS="|" read -r readme line base name; do
    dir=.
    [[ $readme == */* ]] && dir=${readme%/*}
    name=${name// \/ /\/}
    paths=()
    if [[ $name =~ ^(.*)\.([A-Za-z0-9]+)((/\.[A-Za-z0-9]+)+)$ ]]; then
        stem=${BASH_REMATCH[1]}
        paths+=("$stem.${BASH_REMATCH[2]}")
        rest=${BASH_REMATCH[3]}
        while [[ $rest =~ ^/\.([A-Za-z0-9]+)(.*)$ ]]; do
            paths+=("$stem.${BASH_REMATCH[1]}")
            rest=${BASH_REMATCH[2]}
        done
    else
        paths+=("$name")
    fi
    for p in "${paths[@]}"; do
        full=$dir/${base:+$base/}$p
        found=0
        if [[ $p == *[*?]* ]]; then
            compgen -G "$full" >/dev/null && found=1
        elif [[ $p == */ ]]; then
            [[ -d $full ]] && found=1
        else
            [[ -e $full ]] && found=1
        fi
        if ((found)); then
            named[${full#./}]=1
            continue
        fi
        echo "README file table: $readme:$line names $p, but ${full#./} does not exist"
        drifted=1
    done
done < <(((${#readmes[@]})) && table_names "${readmes[@]}")

# The folders whose README names every header they hold: the libraries every program or every map
# user includes, where a header nobody can find is a header written twice.
complete=(programkit geostore geostore/geometry geostore/records geostore/drawing geostore/model)
for folder in "${complete[@]}"; do
    while IFS= read -r header; do
        [[ -n ${named[$header]:-} ]] && continue
        echo "README file table: $header is named in no file table of its folder's README"
        drifted=1
    done < <(git ls-files -- "$folder/*.h" | grep "^$folder/[^/]*$")
done

# Every folder of sources has a floor plan: a README.md in it or in a folder above it (the top
# README does not count), whose file table names what the folder holds. Tests and benchmarks are
# left out.
has_readme=" $(git ls-files -- '*/README.md' | sed 's#/README.md$##' | tr '\n' ' ') "
while IFS= read -r folder; do
    up=$folder
    while [[ -n $up && $has_readme != *" $up "* ]]; do
        [[ $up == */* ]] && up=${up%/*} || up=
    done
    [[ -n $up ]] && continue
    echo "README: $folder holds sources, but neither it nor a folder above it has a README.md"
    drifted=1
done < <(git ls-files -- '*/*.h' '*/*.cpp' ':!*/tests/*' ':!tests/*' ':!bench/*' | sed 's#/[^/]*$##' | sort -u)

# The fuzz targets the top README lists ("The fuzz targets:" up to the ";" closing the list) are
# the torvek_fuzz targets the CMake files define, no more and no fewer.
listed_fuzz=$(awk '/The fuzz targets:/ { on = 1; sub(/.*The fuzz targets:/, "") }
                   on { line = $0; if (sub(/;.*/, "", line)) { print line; exit } print line }' README.md |
    grep -oE '`[A-Za-z0-9_]+`' | tr -d '`' | sort)
defined_fuzz=$(git grep -h -E -e '^[^#]*torvek_fuzz\([A-Za-z_][A-Za-z0-9_]*' -- '*CMakeLists.txt' '*.cmake' |
    sed -E 's/^[^#]*torvek_fuzz\(([A-Za-z_][A-Za-z0-9_]*).*/\1/' | sort)
if [[ -z $listed_fuzz ]]; then
    echo "README fuzz targets: README.md has no \"The fuzz targets:\" list"
    drifted=1
fi
while IFS= read -r target; do
    [[ -n $target ]] || continue
    echo "README fuzz targets: $target is defined by torvek_fuzz but not listed in README.md"
    drifted=1
done < <(comm -13 <(echo "$listed_fuzz") <(echo "$defined_fuzz"))
while IFS= read -r target; do
    [[ -n $target ]] || continue
    echo "README fuzz targets: README.md lists $target, which no torvek_fuzz defines"
    drifted=1
done < <(comm -23 <(echo "$listed_fuzz") <(echo "$defined_fuzz"))

if ((failed)); then
    echo "check_homes: a facility was written again outside its home"
fi
if ((drifted)); then
    echo "check_homes: a README names what the tree does not hold"
fi
if ((failed || drifted)); then
    exit 1
fi
echo "check_homes: every facility has one home, and the READMEs name what the tree holds"
