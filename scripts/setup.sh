#!/usr/bin/env bash
# Installs the missing Debian packages of debian-packages.txt, then configures the build tree.
# Arguments are passed to CMake (the callers choose what the build holds: tests, benchmarks).
# Prints the build folder on its last line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$top/debian-packages.txt" | sed 's/\s*#.*//; /^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then echo "Run as root to install packages." >&2; exit 1; fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
build=${TORVEK_BUILD_DIR:-$top/build}
options=(-DCMAKE_BUILD_TYPE=${TORVEK_BUILD_TYPE:-Release})
# ccache makes every later build of an unchanged file a copy; the precompiled headers need these
# sloppiness settings to be cached at all.
if command -v ccache >/dev/null; then
  options+=("-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
            "-DCMAKE_C_COMPILER_LAUNCHER=ccache")
fi
cmake -S "$top" -B "$build" -G Ninja "${options[@]}" "$@" >/dev/null
echo "$build"
