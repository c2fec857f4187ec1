#!/usr/bin/env bash
# Builds the engine and runs it on a start file (default: the hello example).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target qzplayer
start=${1:-$root/examples/hello/hello.lua}
start=$(cd "$(dirname "$start")" && pwd)/$(basename "$start")
cd "$(dirname "$start")"
exec "$build/qzplayer" "$start"
