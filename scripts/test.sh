#!/usr/bin/env bash
# Builds the sanitizer configuration, runs every test through CTest, then the fuzz targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/sanitizer-build.sh"
export QZ_NO_DIALOGS=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$root/build/asan"
ctest --output-on-failure -j"$(nproc)" "$@"
# The file readers under libFuzzer, a bounded time each (QZ_FUZZ_SECONDS=0 skips them).
"$root/scripts/fuzz.sh"
