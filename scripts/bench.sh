#!/usr/bin/env bash
# Builds every benchmark in Release (build/release, shared with scripts/run.sh), runs each
# in a scratch folder and prints one table: benchmark, figure, reference, ratio, target, met.
#
# Adding a benchmark: write bench/<name>.cpp; it is built as build/release/bench/<name> and
# run here without further changes. For each figure it prints one line (BenchSupport.h's
# bench::printResult writes it; the format is described in bench/CMakeLists.txt):
#
#   RESULT name=<what>; figure=<value unit>; reference=<what and value>; ratio=<number>; target=<at most|at least N>; met=<yes|no>
#
# Everything a benchmark prints goes to build/release/bench/<name>.log. The exit status is
# 1 when a benchmark failed or printed no result; a target that is not met is only reported.
# On four cores or more, bench/peers runs a second time with its rasteriser-bound frame rows
# at four threads (QZ_PEERS_THREADS=4), logged to build/release/bench/peers-4threads.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The engines bench/peers measures the player beside; where they cannot be installed, its
# rows say so and the other benchmarks still run.
"$root/scripts/setup.sh" "$root/scripts/bench-packages.txt" ||
  echo "bench: the peer engines could not be installed; bench/peers reports their rows as void" >&2
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

names=()
for source in "$root"/bench/*.cpp; do
  names+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${names[@]/#/bench_}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rows="$scratch/rows"
: >"$rows"
status=0
# One run of a benchmark program in a scratch folder of its own, under a private X server
# for the benchmarks that draw, with any environment settings given after its arguments:
# run <program> <run name> [VAR=value...]. Its RESULT rows join the table as "<program>: ...";
# a run that fails or prints none adds a FAILED row and sets the exit status.
run() {
  local name=$1 runName=$2
  shift 2
  local log="$build/bench/$runName.log"
  echo "running $runName..." >&2
  mkdir "$scratch/$runName"
  if (cd "$scratch/$runName" && env "$@" "$root/tests/support/with-xvfb.sh" "$build/bench/$name") >"$log" 2>&1; then
    if grep -q '^RESULT ' "$log"; then
      sed -n "s/^RESULT /$name: /p" "$log" >>"$rows"
    else
      echo "$name: name=($runName: no result line); met=FAILED, see $log" >>"$rows"
      status=1
    fi
  else
    echo "$name: name=($runName: exit status $?); met=FAILED, see $log" >>"$rows"
    status=1
  fi
}

for name in "${names[@]}"; do
  run "$name" "$name"
done

# bench/peers once more with Mesa's rasteriser at four threads on four cores, only the frame
# rows where the rasteriser matters and the launch; its rows carry the suffix QZ_PEERS_THREADS
# adds.
cores=$(nproc)
if [ "$cores" -ge 4 ]; then
  run peers peers-4threads QZ_PEERS_THREADS=4 QZ_PEERS_ROWS=cubes1000,cubes5000,cubeslights,text25,text40,ttf25,ttf40,quads,idle,bigmesh,grid
else
  echo "bench: $cores cores, fewer than 4: bench/peers is not run at 4 rasteriser threads" >&2
fi

# "<program>: name=...; figure=...; ..." rows into aligned columns.
awk '
  BEGIN {
    split("benchmark figure reference ratio target met", heading, " ")
    for (c = 1; c <= 6; c++) { cell[0, c] = heading[c]; width[c] = length(heading[c]) }
    key["name"] = 1; key["figure"] = 2; key["reference"] = 3; key["ratio"] = 4; key["target"] = 5; key["met"] = 6
  }
  {
    n++
    program = substr($0, 1, index($0, ": ") - 1)
    count = split(substr($0, index($0, ": ") + 2), fields, "; ")
    for (f = 1; f <= count; f++) {
      eq = index(fields[f], "=")
      k = substr(fields[f], 1, eq - 1)
      if (k in key) cell[n, key[k]] = substr(fields[f], eq + 1)
    }
    cell[n, 1] = program ": " cell[n, 1]
    for (c = 1; c <= 6; c++) if (length(cell[n, c]) > width[c]) width[c] = length(cell[n, c])
  }
  END {
    for (r = 0; r <= n; r++) {
      line = ""
      for (c = 1; c <= 6; c++) line = line sprintf(c < 6 ? "%-" width[c] "s  " : "%s", cell[r, c])
      print line
    }
  }' "$rows"
exit $status
