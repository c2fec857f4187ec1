#!/usr/bin/env bash
# Builds the sanitizer configuration and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE=ON >/dev/null
cmake --build "$build"
export QZ_NO_DIALOGS=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=$(nproc)
cd "$build"
ctest --output-on-failure -j"$jobs" "$@"
# The file readers under libFuzzer, a bounded time each (QZ_FUZZ_SECONDS=0 skips them).
"$root/scripts/fuzz.sh"
