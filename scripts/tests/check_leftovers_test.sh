#!/usr/bin/env bash
# The check at the end of a test run (scripts/check_leftovers.sh) on runs made up here: a clean run
# passes; a program of the build the run left running, a test's root left in the run's folder and
# a file a test wrote there and a file written into each of the user's own folders a program may
# write outside its home each fail it,
# named, and the program is ended. What is not the run's (another run's program, the pictures of a
# failed comparison, Qt's own runtime folder) is not blamed.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check_leftovers.sh
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
mkdir -p "$work/build/bin" "$work/run" "$work/home/.config"
# A program of the build: any program that waits, copied into the build's folder of programs.
cp "$(command -v sleep)" "$work/build/bin/Torvek"
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# Starts the build's program with TMPDIR set to $1; once it is that program (exec done), its id is
# in $started.
start() {
  TMPDIR=$1 "$work/build/bin/Torvek" 600 &
  started=$!
  pids+=("$started")
  until [ "$(readlink "/proc/$started/exe" 2>/dev/null)" = "$work/build/bin/Torvek" ]; do
    kill -0 "$started" 2>/dev/null || fail "the stand-in program did not start"
    sleep 0.05
  done
}

"$check" --begin "$work/run" || fail "the run's start was not noted"
said=$("$check" "$work/build" "$work/run") || fail "a clean run was refused: $said"

# Another run's program and the pictures a failed comparison keeps are not this run's leftovers.
start /elsewhere
other=$started
mkdir "$work/run/torvek-pictures" "$work/run/runtime-$(id -un)"
said=$("$check" "$work/build" "$work/run") || fail "blamed what is not the run's: $said"
kill -0 "$other" 2>/dev/null || fail "another run's program was ended"

# A program the run started, left running.
start "$work/run"
left=$started
said=$("$check" "$work/build" "$work/run") && fail "a program left running passed"
grep -q "^Left running by the tests: Torvek (process $left, " <<<"$said" || fail "not named: $said"
wait "$left" 2>/dev/null
[ $? -eq 137 ] || fail "the program left running was not ended"
said=$("$check" "$work/build" "$work/run") || fail "refused once the program was ended: $said"

# A test's root left in the run's folder.
mkdir "$work/run/torvek-test-Ab12Cd"
said=$("$check" "$work/build" "$work/run") && fail "a root left behind passed"
grep -qx "Left behind by the tests: the folder $work/run/torvek-test-Ab12Cd" <<<"$said" || fail "not named: $said"
rmdir "$work/run/torvek-test-Ab12Cd"

# A file a test wrote into the run's temporary folder rather than into its own root.
printf 'png' >"$work/run/navpilot-shell-picture.png"
said=$("$check" "$work/build" "$work/run") && fail "a file left behind passed"
grep -qx "Left behind by the tests: the file $work/run/navpilot-shell-picture.png" <<<"$said" || fail "not named: $said"
rm "$work/run/navpilot-shell-picture.png"

# A file written into each of the user's own folders a program may write outside its home (one
# already there, changed, too), each named; the run passes again once they are taken back.
uid=$(id -u)
printf '[Default Applications]\n' >"$HOME/.config/mimeapps.list"
cp -p "$HOME/.config/mimeapps.list" "$work/kept"
"$check" --begin "$work/run" || fail "the run's start was not noted"
for written in \
  "$HOME/.config/QtProject.conf|$HOME/.config/QtProject.conf" \
  "$HOME/.config/torvek/Torvek.conf|$HOME/.config/torvek" \
  "$HOME/.config/mimeapps.list|$HOME/.config/mimeapps.list" \
  "$HOME/.config/autostart/torvek-glance.desktop|$HOME/.config/autostart" \
  "$HOME/.local/share/applications/torvek.desktop|$HOME/.local/share/applications" \
  "$HOME/.local/share/mime/packages/torvek.xml|$HOME/.local/share/mime" \
  "$HOME/.local/share/icons/hicolor/48x48/apps/torvek.png|$HOME/.local/share/icons" \
  "$HOME/Documents/Map.pdf|$HOME/Documents" \
  "$TMPDIR/torvek-$uid/Torvek.socket|$TMPDIR/torvek-$uid"; do
  file=${written%%|*}
  named=${written#*|}
  mkdir -p "$(dirname "$file")"
  printf 'x=1\n' >>"$file"
  said=$("$check" "$work/build" "$work/run") && fail "a write into $file passed"
  grep -qx "Written by the tests into the user's own folders: $named" <<<"$said" || fail "not named: $said"
  [ "$named" = "$HOME/.config/mimeapps.list" ] || rm -rf "$named"
done
mv "$work/kept" "$HOME/.config/mimeapps.list"
said=$("$check" "$work/build" "$work/run") || fail "refused once the writes were taken back: $said"
echo "passed"
