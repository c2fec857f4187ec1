#!/usr/bin/env bash
# Runs one end-to-end case: the engine on tests/e2e/<name>.lua in a fresh working folder
# under a private X server, then the case's checks on what the run left behind.
#
#   run_case.sh <qzplayer> <case name> <folder for the runs>
#
# <name>.check (bash) defines `check` and may define `run_engine` to start the engine
# another way (no argument, signals...). Helpers: tests/e2e/lib.sh.
set -u
player=$1
name=$2
runs=$3
here=$(cd "$(dirname "$0")" && pwd)

export QZ_PLAYER=$player
export CASE_NAME=$name
export CASE_SOURCE=$here
export QZ_NO_DIALOGS=1
# Sanitizer reports must fail the run, not scroll by.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# The sanitizer's own record of dynamic TLS blocks guesses at an old glibc layout for a block
# that sits 16 bytes into a page, and the leak check at exit then scans a made-up range and
# crashes (by chance, with the GL driver's blocks). Without that record the blocks are still
# reached through each thread's TLS vector, so no root is lost.
export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=0"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Sound through OpenAL's null backend, whatever sound hardware the machine has.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
# Without the GL driver's shader disk cache: its writer runs at the lowest priority and the
# driver's exit joins it, so on a busy machine it held a signalled run past the quit deadline
# (ended by SIGTERM, status 143); runs also neither write into the home folder nor depend on
# what earlier runs left there.
export MESA_SHADER_CACHE_DISABLE=true
# Seconds a run may take before it counts as hung: far beyond what any run takes, even in
# the sanitizer build on a busy machine.
export RUN_TIMEOUT=${RUN_TIMEOUT:-240}

work="$runs/$name"
rm -rf "$work"
mkdir -p "$work"
cp "$here/$name.lua" "$work/"
# Lua helpers that several cases load with dofile.
cp "$here"/shared/*.lua "$work/"
[ -d "$here/$name.files" ] && cp -r "$here/$name.files/." "$work/"
cd "$work" || exit 1
export CASE_FOLDER=$PWD

# shellcheck source=lib.sh
source "$here/lib.sh"

# The default run: the engine on the case script, ended by os.exit() or the time-out.
run_engine() {
  run_player "$CASE_NAME.lua"
}

# shellcheck disable=SC1090
source "$here/$name.check"

run_engine
STATUS=$?
export STATUS
echo "$STATUS" > exit_status
if [ "$STATUS" -eq 124 ] || [ "$STATUS" -eq 137 ]; then
  echo "FAIL: the run did not end within ${RUN_TIMEOUT}s"
  show_logs
  exit 1
fi

failures=0
check
expect_no_low_priority_threads_at_quit
if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures check(s) failed in $work"
  show_logs
  exit 1
fi
echo "PASS: $name"
