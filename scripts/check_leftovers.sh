#!/usr/bin/env bash
# What a test run left behind, looked for once the run is over (scripts/test.sh runs it):
#   - a program of the build still running that the run started (its TMPDIR is the run's
#     folder, or its TORVEK_HOME lies in it): named and ended;
#   - anything still in the run's temporary folder: a folder the test harness makes there and
#     removes again (a test's data root, an ordinary user's work folder, a scenario's stand-ins, a
#     fuzz replay's scratch), or a file a test wrote there: named (the pictures a failed picture
#     comparison keeps for its reader, torvek-pictures, are meant to stay, and so is the runtime
#     folder Qt makes for itself);
#   - anything the run wrote where a program writes outside its TORVEK_HOME when it runs for the
#     real user (Qt's settings, the suite's settings, the desktop's entries, icons and file types,
#     the default programs, the autostart entries, the documents folder, the suite's runtime folder
#     in the temporary folder): named.
# Any of them fails the check (exit 1), each on a line of its own.
#
# usage: check_leftovers.sh --begin RUN        notes the user's folders as the run starts
#        check_leftovers.sh BUILD RUN           the check, once the run is over
#   BUILD  the build folder, whose bin/ holds the programs
#   RUN    the run's temporary folder (the tests' TMPDIR)
# The user's configuration folder is $XDG_CONFIG_HOME, else ~/.config; the data folder
# $XDG_DATA_HOME, else ~/.local/share; the temporary folder $TMPDIR, else /tmp.
set -uo pipefail

config=${XDG_CONFIG_HOME:-$HOME/.config}
data=${XDG_DATA_HOME:-$HOME/.local/share}
# What a test run must never write there: Qt's own settings (a file chooser's history), the
# suite's settings of the user's installed programs, the desktop's registrations (menu entries,
# file types, icons, default programs, autostart entries), a print's or an export's default
# folder, and the suite's runtime folder of a program started without a home of its own.
watched=("$config/QtProject.conf" "$config/torvek" "$config/mimeapps.list" "$config/autostart"
  "$data/applications" "$data/mime" "$data/icons" "$HOME/Documents" "${TMPDIR:-/tmp}/torvek-$(id -u)")

# One line per watched path: its name and a digest of what it holds, every entry's kind, name,
# size, time and mode, not its bytes (an icon theme is large) ("-" when absent).
state() {
  for path in "${watched[@]}"; do
    if [ -e "$path" ] || [ -L "$path" ]; then
      printf '%s %s\n' "$path" "$(find "$path" -printf '%y %P %s %T@ %m\n' 2>&1 | LC_ALL=C sort | sha256sum | cut -c1-64)"
    else
      printf '%s -\n' "$path"
    fi
  done
}

if [ "${1:-}" = --begin ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --begin RUN" >&2; exit 2; }
  state >"$2/.user-config-before"
  exit 0
fi
[ $# -eq 2 ] || { echo "usage: $0 BUILD RUN | --begin RUN" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
run=$(cd "$2" && pwd) || exit 2
failed=0

# The build's programs started by this run, found by their own environment. One look over every
# process picks out those running a program of the build's (a fork per process is slow on a busy
# machine).
left=()
while IFS= read -r -d '' link; do
  proc=${link%/exe}
  pid=${proc#/proc/}
  [ "$pid" = $$ ] && continue
  exe=$(readlink "$link" 2>/dev/null) || continue
  exe=${exe% (deleted)}
  [ "$(dirname "$exe")" = "$build/bin" ] || continue
  running=$(sed -n 's/^.*) \(.\).*/\1/p' "$proc/stat" 2>/dev/null)
  [ -n "$running" ] && [ "$running" != Z ] || continue
  environment=$(tr '\0' '\n' <"$proc/environ" 2>/dev/null) || continue
  if grep -qx "TMPDIR=$run" <<<"$environment" || grep -q "^TORVEK_HOME=$run/" <<<"$environment"; then
    home=$(sed -n 's/^TORVEK_HOME=//p' <<<"$environment")
    echo "Left running by the tests: $(basename "$exe") (process $pid, home ${home:-none}); ended now."
    left+=("$pid")
    failed=1
  fi
done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$build/bin/*" -print0 2>/dev/null)
if [ ${#left[@]} -gt 0 ]; then
  kill -KILL "${left[@]}" 2>/dev/null
fi

# Whatever the run's tests left in its temporary folder: their own folders (a test's data root,
# an ordinary user's work folder, a scenario's stand-ins, a fuzz replay's scratch) and any file a
# test wrote beside them. Not blamed: this check's own note, the pictures of failed comparisons,
# and the runtime folder Qt makes itself (runtime-<user>) for a program started without a session's.
while IFS= read -r -d '' entry; do
  if [ -d "$entry" ] && [ ! -L "$entry" ]; then
    echo "Left behind by the tests: the folder $entry"
  else
    echo "Left behind by the tests: the file $entry"
  fi
  failed=1
done < <(find "$run" -mindepth 1 -maxdepth 1 ! -name .user-config-before ! -name torvek-pictures \
  ! \( -type d -name 'runtime-*' \) -print0)

# The real user's folders, as they were when the run started.
if [ -f "$run/.user-config-before" ]; then
  while IFS= read -r line; do
    echo "Written by the tests into the user's own folders: ${line% *}"
    failed=1
  done < <(state | grep -vxFf "$run/.user-config-before")
else
  echo "No note of the user's folders at the run's start ($0 --begin $run)."
  failed=1
fi

exit $failed
