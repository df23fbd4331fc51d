#!/bin/bash
# The layering check run on a small tree of its own: a table of one include each, and whether the
# check must accept it. The tree mirrors the real order's shape: platform's layers, the generic test
# helpers, fixtures standing right after the folders they serve, and torvek/app's subfolders in the
# order the check holds them to.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v git >/dev/null 2>&1; then
    echo "check_layers_test: no git, skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/platform"
cp "$here/../check_layers.sh" "$work/scripts/"
cat > "$work/CMakeLists.txt" <<'CMAKE'
set(TORVEK_FOLDERS
  platform testing
  geostore testing/navi_exchange testing/spotdata reclib testing/spotdb
  torvek navpilot testing/navreplay)
CMAKE
printf 'foreach(layer framework ui)\n' > "$work/platform/CMakeLists.txt"
git -C "$work" init -q

# file | include | accepted (1) or refused (0)
cases=(
    'testing/data_root.cpp|platform/ui/widget.h|1'
    'testing/data_root.cpp|geostore/archive.h|0'
    'testing/desktop/scenario.cpp|platform/framework/clock.h|1'
    'testing/desktop/scenario.cpp|reclib/table.h|0'
    'platform/ui/tests/widget_test.cpp|testing/data_root.h|1'
    'platform/ui/widget.cpp|testing/data_root.h|0'
    'testing/spotdb/spot_db.cpp|reclib/table.h|1'
    'testing/spotdb/spot_db.cpp|geostore/archive.h|1'
    'testing/spotdb/spot_db.cpp|navpilot/route.h|0'
    'testing/spotdata/spot_data.cpp|testing/spotdb/spot_db.h|0'
    'testing/spotdata/spot_data.cpp|testing/navi_exchange/layout.h|1'
    'reclib/tests/table_test.cpp|testing/spotdb/spot_db.h|1'
    'reclib/table.cpp|testing/spotdb/spot_db.h|0'
    'geostore/tests/archive_test.cpp|testing/navi_exchange/layout.h|1'
    'geostore/tests/archive_test.cpp|testing/spotdata/spot_data.h|1'
    'geostore/tests/archive_test.cpp|testing/spotdb/spot_db.h|0'
    'navpilot/core/tests/replay_test.cpp|testing/navreplay/replay.h|1'
    'navpilot/core/tests/replay_test.cpp|testing/spotdb/spot_db.h|1'
    'torvek/app/program/main.cpp|torvek/app/frame/main_frame.h|1'
    'torvek/app/frame/main_frame.cpp|torvek/app/program/torvek_app.h|0'
    'torvek/app/frame/main_frame.cpp|torvek/app/mapview/map_view_events.h|1'
    'torvek/app/mapview/torvek_map_view.cpp|torvek/app/frame/main_frame.h|0'
    'torvek/app/mapview/torvek_map_view.cpp|torvek/app/viewhost/view_host.h|1'
    'torvek/app/webview/web_view.h|torvek/app/infochip/info_chip_pane.h|0'
    'torvek/app/infochip/info_chip_pane.cpp|torvek/app/bars/frame_bars.h|0'
    'torvek/app/cardview/torvek_card_view.cpp|torvek/app/mapview/torvek_map_view.h|0'
    'torvek/app/cardview/torvek_card_view.cpp|torvek/app/dialogs/page_setup_dialogs.h|1'
    'torvek/app/dialogs/add_favorite_dlg.cpp|torvek/app/mapview/torvek_map_view.h|0'
    'torvek/app/viewhost/view_host.h|torvek/app/dialogs/dialog_units.h|0'
    'torvek/app/tests/frame_testing.h|torvek/app/program/torvek_app.h|1'
    'torvek/app/mapview/route_bar.cpp|torvek/app/bars/frame_bars.h|0'
    'torvek/app/mapview/tk_map_view.cpp|torvek/app/bars/frame_bars.h|0'
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file include accepted <<< "$c"
    mkdir -p "$work/$(dirname "$file")"
    printf '#include "%s"\n' "$include" > "$work/$file"
    git -C "$work" add -A
    bash "$work/scripts/check_layers.sh" > "$work.out" 2>&1
    status=$?
    rm "$work/$file" && git -C "$work" add -A
    if { ((accepted)) && ((status != 0)); } || { ((!accepted)) && ((status != 1)); }; then
        echo "FAIL: $file including $include: check exited $status, expected $((accepted ? 0 : 1))"
        cat "$work.out"
        failed=1
    fi
done
# Sets of files made together: "file>include ..." and whether the check must accept them. A pair the
# building order allows can still be a top-level pair (a program's folder holding what a library
# before it links), a file pair in a folder kept free of them, or a crowded root.
sets=(
    'cardkit/card.cpp>torvek/kit/link.h torvek/app/frame.cpp>cardkit/card.h|0'
    'cardkit/card.cpp>torvek/kit/link.h torvek/app/tests/frame_test.cpp>cardkit/card.h|1'
    'testing/spotdb/spot_db.cpp>reclib/table.h reclib/tests/table_test.cpp>testing/spotdb/spot_db.h|1'
    'geostore/geometry/point.cpp>geostore/geometry/box.h geostore/geometry/box.h>geostore/geometry/point.h|0'
    'geostore/geometry/point.cpp>geostore/geometry/box.h geostore/geometry/box.cpp>geostore/geometry/point.h|0'
    'geostore/geometry/box.h>geostore/geometry/point.h geostore/tests/point_test.cpp>geostore/geometry/box.h|1'
    'reclib/table.cpp>reclib/row.h reclib/row.cpp>reclib/table.h|1'
)
for c in "${sets[@]}"; do
    IFS='|' read -r pairs accepted <<< "$c"
    made=()
    for pair in $pairs; do
        file=${pair%%>*}
        mkdir -p "$work/$(dirname "$file")"
        printf '#include "%s"\n' "${pair#*>}" >> "$work/$file"
        made+=("$work/$file")
    done
    git -C "$work" add -A
    bash "$work/scripts/check_layers.sh" > "$work.out" 2>&1
    status=$?
    rm -f "${made[@]}" && git -C "$work" add -A
    if { ((accepted)) && ((status != 0)); } || { ((!accepted)) && ((status != 1)); }; then
        echo "FAIL: $pairs: check exited $status, expected $((accepted ? 0 : 1))"
        cat "$work.out"
        failed=1
    fi
done

# geostore's root holds at most 24 files: 24 pass, a 25th fails.
mkdir -p "$work/geostore"
for i in $(seq 1 24); do : > "$work/geostore/file_$i.h"; done
git -C "$work" add -A
if ! bash "$work/scripts/check_layers.sh" > "$work.out" 2>&1; then
    echo "FAIL: 24 files at geostore's root were refused"
    cat "$work.out"
    failed=1
fi
: > "$work/geostore/file_25.h"
git -C "$work" add -A
bash "$work/scripts/check_layers.sh" > "$work.out" 2>&1
if (($? != 1)) || ! grep -q "geostore/ holds 25 files" "$work.out"; then
    echo "FAIL: 25 files at geostore's root were not refused"
    cat "$work.out"
    failed=1
fi
rm -rf "$work/geostore" && git -C "$work" add -A

rm -f "$work.out"
((failed)) && exit 1
echo "check_layers_test: ${#cases[@]} single includes, ${#sets[@]} sets and the root's limit as expected"
