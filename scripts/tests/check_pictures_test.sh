#!/bin/bash
# The placeholder-art check run on a small tree of its own: a table of cases, each one line of code
# put into a file of the tree, and whether the check must accept it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v git >/dev/null 2>&1; then
    echo "check_pictures_test: no git, skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$here/../check_pictures.sh" "$work/scripts/"

# file | its one line | accepted (1) or refused (0)
cases=(
    'app/main.cpp|com::drawGlyphText(image, QPoint(1, 1), "START", ink);|0'
    'app/main.cpp|    art::textTile("G", 16, Qt::darkGreen);|0'
    'app/main.cpp|#include "installers/chartsetup/placeholder_art.h"|0'
    'app/main.cpp|const auto* g = com::glyphOf(c);|0'
    'app/main.cpp|return makePlaceholderSheet(218);|0'
    'app/main.cpp|art::picture("map/stock-marks", 512, 512);|1'
    'app/main.cpp|// no more drawGlyphText(image) here|1'
    'app/tests/main_test.cpp|com::drawGlyphText(image, QPoint(1, 1), "A", ink);|1'
    'platform/com/gui/placeholder_glyphs.cpp|const Glyph* glyphOf(char c) {|1'
    'geostore/shapes/stock_icon.cpp|const com::Glyph* glyph = com::glyphOf(digits[d]);|1'
    'installers/contentsetup/placeholder_art.cpp|com::drawGlyphText(image, QPoint(0, 0), text, 0);|1'
    'spotdirs/diskdir/file_icons.cpp|com::drawGlyphText(image, QPoint(4, 5), text, 0);|1'
    'desktop/glance/quick_launch_bar.cpp|com::drawGlyphText(image, QPoint(4, 5), text, 0);|0'
)

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r file line accepted <<<"$case"
    rm -rf "$work/app" "$work/platform" "$work/geostore" "$work/installers" "$work/desktop" "$work/spotdirs" "$work/.git"
    mkdir -p "$work/$(dirname "$file")"
    printf '%s\n' "$line" >"$work/$file"
    git -C "$work" init -q
    git -C "$work" add -A
    bash "$work/scripts/check_pictures.sh" >/dev/null 2>&1
    result=$?
    if { [[ $accepted == 1 ]] && ((result != 0)); } || { [[ $accepted == 0 ]] && ((result != 1)); }; then
        echo "FAIL: $file: $line (check exited $result)"
        failed=1
    fi
done
exit $failed
