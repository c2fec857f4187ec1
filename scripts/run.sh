#!/usr/bin/env bash
# Builds the engine (Release, build/release) and runs it on a start file (default: the
# hello example) with the start file's folder as the working folder, so its logs/ go there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=${1:-$root/examples/hello/hello.lua}
# Checked before anything else: a missing folder must not leave the player running
# somewhere else (and writing its logs there).
if [ ! -d "$(dirname "$start")" ]; then
  echo "run: start file not found: $start (there is no folder $(dirname "$start"))" >&2
  exit 1
elif [ ! -e "$start" ]; then
  echo "run: start file not found: $start" >&2
  exit 1
fi
build="$root/build/release"
# A build that is current (ninja, asked for the player, has nothing to do) runs at once: the
# package check and the configure step are for a first or changed build. (A dry run cannot
# tell: the check of the globbed source folders always shows as work.) That check builds, so
# it takes the parallelism cmake --build would: CMAKE_BUILD_PARALLEL_LEVEL.
jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL")
if ! [ -x "$build/qzplayer" ] || ! [ -f "$build/build.ninja" ] || ! command -v ninja >/dev/null ||
   [ "$(ninja -C "$build" "${jobs[@]}" qzplayer 2>/dev/null | tail -n 1)" != "ninja: no work to do." ]; then
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target qzplayer
fi
folder=$(cd "$(dirname "$start")" && pwd)
start=$folder/$(basename "$start")
cd "$folder"
exec "$build/qzplayer" "$start"
