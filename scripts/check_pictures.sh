#!/bin/bash
# No program draws a stand-in where a picture belongs: each rule below names a generator of
# placeholder art (letters in the tiny glyph font, a coloured tile with a label, shapes drawn pixel
# by pixel in place of a picture), how a call of it reads, and the files that define it. A call
# anywhere else fails the check unless the file is on the allow-list below. Pictures come from
# platform/art (the icon theme, the map symbols, the drawings of platform/art/pictures/<area>).
# Sources under tests/ folders are left out, and so is a match inside a // comment.
#
# Run from anywhere in a git checkout. Exits 0 when no program calls a generator, 1 when one does,
# and 77 (skipped) outside a git checkout.
set -u
cd "$(dirname "$0")/.." || exit 1
if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_pictures: not a git checkout, skipped"
    exit 77
fi

# Files that still call a generator, each with why.
allowed=(
    spotdirs/diskdir/file_icons.cpp        # a file kind's icon when the desktop's icon theme has none
    spotdirs/emptydir/genre_tables.cpp     # a genre key the symbol table does not know keeps a named tile
)

failed=0
sources=('*.h' '*.cpp' ':!*/tests/*' ':!tests/*')

# generator NAME PATTERN DEFINER...: fails for each code line matching PATTERN (an extended regular
# expression) outside the DEFINER files and the allow-list.
generator() {
    local name=$1 pattern=$2
    shift 2
    local hit file text ok
    while IFS= read -r hit; do
        file=${hit%%:*}
        text=${hit#*:*:}
        text=${text%%//*}
        [[ $text =~ ^[[:space:]]*\* ]] && continue
        grep -qE -e "$pattern" <<<"$text" || continue
        ok=0
        for known in "$@" "${allowed[@]}"; do [[ $file == $known ]] && ok=1; done
        ((ok)) && continue
        echo "$name: $hit"
        failed=1
    done < <(git grep -n -E -e "$pattern" -- "${sources[@]}")
}

# Letters in the tiny glyph font standing in for a picture.
generator "placeholder glyph text" 'drawGlyphText *\(' 'platform/com/gui/placeholder_glyphs.*' \
    'installers/*/placeholder_art.*'  # generators of their own, under the rule below
# The glyphs one by one; the road plates print their road numbers in this font, which is theirs.
generator "placeholder glyphs" 'glyphOf *\(' 'platform/com/gui/placeholder_glyphs.*' geostore/shapes/stock_icon.cpp
# The installers' stand-in pictures.
generator "installer placeholder art" 'placeholder_art\.h"' 'installers/*/placeholder_art.*'
# A coloured tile with a label in place of a symbol.
generator "label tile" 'textTile *\(' 'platform/art/art.*'
# The map's sheets were once generated squares and dithers; they are drawn now and stay so.
generator "generated map sheets" '(makePlaceholderSheet|placeholderCellRow|placeholderIndex) *\(' ''

exit $failed
