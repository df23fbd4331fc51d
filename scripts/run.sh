#!/usr/bin/env bash
# Builds the programs and the libraries they need (no tests, no benchmarks), then starts a
# program of the suite on the bundled sample data:
#   scripts/run.sh [NavPilot|DevSync|<program of build/bin>] [arguments...]
# The program is Torvek unless the first argument names another one; the other arguments are
# passed on. TORVEK_HOME defaults to build/sample-home, which the build makes. TORVEK_JOBS sets the
# build's parallel jobs (default: one per processor). Each target's sources compile in unity
# batches; TORVEK_UNITY=OFF compiles every source alone.
#
#   scripts/run.sh --start-check
# builds the same way, then starts every built program of the suite once on its own copy of the
# sample home (under Xvfb when no display is set), waits for its first window, asks it to end
# (SIGTERM, as a session's end does) and fails unless each showed a window and ended with 0.
# `scripts/run.sh --configure-only` configures and stops (TORVEK_BUILD_DIR names the folder).
# CI runs it after the tests, in the same build folder, so only what the options change is built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
options=(-DTORVEK_TESTS=OFF -DTORVEK_BENCH=OFF -DTORVEK_UNITY=${TORVEK_UNITY:-ON})
# CI takes any compiler warning in our own sources as a failure (as scripts/test.sh does, so the
# test command's build reuses every object of this one).
if [ -n "${CI:-}" ]; then options+=(-DTORVEK_WERROR=ON); fi
build=$("$top/scripts/setup.sh" "${options[@]}" | tail -n 1)
# The configuration tests (scripts/tests/configure_check.sh) stop here, in a folder of their own.
if [ "${1:-}" = --configure-only ]; then exit 0; fi
jobs=${TORVEK_JOBS:-$(nproc)}
echo "Building in $build on $jobs cores: a first build takes about $((20 / jobs + 1)) to $((40 / jobs + 3)) minutes (about twice that with TORVEK_UNITY=OFF); later builds only rebuild what changed."
cmake --build "$build" -j "$jobs"
bin="$build/bin"

# The programs of the suite that are built (build/bin also holds the tests' probe programs).
suite=(Torvek NavPilot DevSync ChartSetup ChartSetupCE ContentSetup Glance LinkOpen)
built=()
for name in "${suite[@]}"; do
  if [ -x "$bin/$name" ]; then built+=("$name"); fi
done

if [ "${1:-}" = --start-check ]; then
  exec bash "$top/scripts/start_check.sh" "$bin" "$build/sample-home" "${suite[@]}"
fi

program=Torvek
if [ $# -gt 0 ]; then
  case "$1" in
    Torvek|NavPilot|DevSync) program=$1; shift ;;
    */*|'') ;;
    *) if [ -f "$bin/$1" ] && [ -x "$bin/$1" ]; then program=$1; shift; fi ;;
  esac
fi

if [ ! -x "$bin/$program" ]; then
  echo "The build is complete, but $program is not built yet (see README.md, 'Not done yet')."
  if ((${#built[@]})); then
    echo "Programs built in $bin: ${built[*]}"
  else
    echo "No program of the suite is built yet."
  fi
  exit 0
fi
export TORVEK_HOME=${TORVEK_HOME:-$build/sample-home}
# The web view's browser engine does not start as root with its sandbox on (Torvek then leaves the
# web view out); the README's commands run as root.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "Running as root: the web view's browser sandbox is off (QTWEBENGINE_DISABLE_SANDBOX=1)."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$bin/$program" "$@"
