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
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target qzplayer
folder=$(cd "$(dirname "$start")" && pwd)
start=$folder/$(basename "$start")
cd "$folder"
exec "$build/qzplayer" "$start"
