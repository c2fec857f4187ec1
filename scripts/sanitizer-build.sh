#!/usr/bin/env bash
# The sanitizer build that scripts/test.sh and scripts/fuzz.sh share, in build/asan: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, the tests and the fuzz targets (one compile
# of the engine serves both), and the benchmarks, built here so that a change that breaks one
# fails the test run (scripts/bench.sh runs them from its Release build). Arguments name the
# targets to build (default all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQZ_SANITIZE=ON -DQZ_FUZZ=ON -DQZ_BENCH=ON >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
else
  cmake --build "$build"
fi
