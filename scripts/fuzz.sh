#!/usr/bin/env bash
# Builds the file reader fuzz targets with clang's libFuzzer (a small configuration of
# their own under build/fuzz) and runs each for a bounded time from its seed corpus.
# QZ_FUZZ_SECONDS sets the time per target (default 15); a fixed seed keeps runs repeatable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds="${QZ_FUZZ_SECONDS:-15}"
[ "$seconds" = 0 ] && exit 0

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
status=0
for name in bmp tga jpg font wav library avi level qzs levelload obj; do
  # The image readers hold a picture to 64 MiB there: a larger allocation is a finding.
  malloc_limit=2048
  case $name in bmp | tga | jpg | qzs) malloc_limit=256 ;; esac
  # A font file's header alone is 5388 bytes; a small AVI file with its padding over 6000.
  max_len=4096
  [ "$name" = font ] || [ "$name" = avi ] && max_len=12288
  corpus="$scratch/corpus-$name"
  mkdir -p "$corpus"
  log="$build/fuzz_$name.log"
  # New inputs go to the scratch corpus (first folder); the committed seeds stay as they are.
  if (cd "$scratch" && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$build/fuzz_$name" "$corpus" "$root/tests/fuzz/corpus/$name" \
      -max_total_time="$seconds" -seed=1 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" -max_len="$max_len" \
      -artifact_prefix="$build/artifacts/$name-" >"$log" 2>&1); then
    echo "fuzz $name: ok ($(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true))"
  else
    echo "fuzz $name: FAILED, see $log" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
