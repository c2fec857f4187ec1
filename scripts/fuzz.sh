#!/usr/bin/env bash
# Runs the file readers' fuzz targets (built in the sanitizer build, build/asan) from their seed
# corpora, as many at once as there are cores, each for QZ_FUZZ_SECONDS (default 15, or 10
# on fewer than 4 cores); a fixed seed keeps runs repeatable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/asan"
cores=$(nproc)
seconds="${QZ_FUZZ_SECONDS:-$([ "$cores" -ge 4 ] && echo 15 || echo 10)}"
[ "$seconds" = 0 ] && exit 0
targets=(bmp tga jpg font wav library avi level qzs levelload obj elf ldcache)

"$root/scripts/sanitizer-build.sh" fuzz >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

# One target from its own scratch folder; new inputs go to a scratch corpus (first folder),
# the committed seeds stay as they are.
fuzz_one() {
  local name=$1
  # The image readers hold a picture to 64 MiB there: a larger allocation is a finding.
  local malloc_limit=2048
  case $name in bmp | tga | jpg | qzs) malloc_limit=256 ;; esac
  # A font file's header alone is 5388 bytes; a small AVI file with its padding over 6000.
  local max_len=4096
  case $name in font | avi) max_len=12288 ;; esac
  mkdir -p "$scratch/$name/corpus"
  cd "$scratch/$name"
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/tests/fuzz/fuzz_$name" corpus "$root/tests/fuzz/corpus/$name" \
    -max_total_time="$seconds" -seed=1 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" \
    -max_len="$max_len" -artifact_prefix="$build/artifacts/$name-" >"$build/fuzz_$name.log" 2>&1
}

declare -A running=()  # pid -> target
status=0
# Waits for the next target to end and reports it.
collect() {
  local pid rc=0
  wait -n -p pid || rc=$?
  local name=${running[$pid]} log="$build/fuzz_${running[$pid]}.log"
  unset "running[$pid]"
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $name: ok ($(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true))"
  else
    echo "fuzz $name: FAILED, see $log" >&2
    tail -40 "$log" >&2
    status=1
  fi
}
for name in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$cores" ]; do collect; done
  fuzz_one "$name" &
  running[$!]=$name
done
while [ ${#running[@]} -gt 0 ]; do collect; done
exit $status
