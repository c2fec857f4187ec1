# Helpers for the end-to-end checks; sourced by run_case.sh, run in the case's folder.

failures=0

# Factor for limits on elapsed time: a sanitizer build runs several times slower (the test
# configuration sets QZ_TIME_SCALE).
TIME_SCALE=${QZ_TIME_SCALE:-1}

# Milliseconds of the wall clock, without starting a process.
now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((t / 1000))
}

# The process has ended: it is gone, or a zombie its parent has yet to collect.
process_ended() {
  local state
  [ -n "$1" ] || return 0
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# Waits until the process has ended, at most LIMIT seconds (default RUN_TIMEOUT).
wait_for_exit() {
  local pid=$1 limit=${2:-$RUN_TIMEOUT} end
  end=$(($(now_ms) + limit * 1000))
  while ! process_ended "$pid"; do
    [ "$(now_ms)" -lt "$end" ] || return 1
    sleep 0.02
  done
}

# Waits until the process's main thread sleeps in a sleep call (nanosleep or clock_nanosleep),
# at most LIMIT seconds (default RUN_TIMEOUT).
wait_for_sleep() {
  local pid=$1 limit=${2:-$RUN_TIMEOUT} waited=0 call
  while true; do
    read -r call _ <"/proc/$pid/syscall" 2>/dev/null || return 1
    [ "$call" = 35 ] || [ "$call" = 230 ] && return 0
    [ $waited -lt $((limit * 50)) ] || return 1
    sleep 0.02
    waited=$((waited + 1))
  done
}

# Waits until the file exists and is not empty, at most LIMIT seconds (default RUN_TIMEOUT).
wait_for_file() {
  local file=$1 limit=${2:-$RUN_TIMEOUT} waited=0
  while [ ! -s "$file" ]; do
    [ $waited -lt $((limit * 10)) ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the engine with the given arguments under a private X server with the time-out.
run_player() {
  "$CASE_SOURCE/../support/with-xvfb.sh" \
    timeout -k 5 "$RUN_TIMEOUT" "$QZ_PLAYER" "$@" >stdout.txt 2>stderr.txt
}

# run_player under a limit of N open descriptors: `run_player_with_descriptors N args...`.
# The sanitizer's check of an object's dynamic type reads the object through a pipe the first
# time it meets the type; without a descriptor left it cannot make one and reports the call
# (a thread the engine started meets its type whenever it runs): that check is off for the run.
run_player_with_descriptors() {
  local limit=$1
  shift
  echo "vptr:*" >ubsan.supp
  (ulimit -n "$limit" && UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:suppressions=$PWD/ubsan.supp" run_player "$@")
}

# Runs the engine in the background under a private X server and hands the
# engine's process id to the given function, which drives it: `drive_player FN args...`.
drive_player() {
  local driver=$1
  shift
  rm -f player.pid player.display
  "$CASE_SOURCE/../support/with-xvfb.sh" timeout -k 5 "$RUN_TIMEOUT" \
    bash -c 'echo "$DISPLAY" > player.display; echo $$ > player.pid; exec "$QZ_PLAYER" "$@"' player "$@" \
    >stdout.txt 2>stderr.txt &
  local wrapper=$!
  # The private X server may be slow to start on a busy machine.
  while [ ! -s player.pid ] && kill -0 $wrapper 2>/dev/null; do sleep 0.1; done
  [ -s player.pid ] && "$driver" "$(cat player.pid)"
  wait $wrapper
}

# The threads of the process PID that run below the normal priority (niced, or with the batch
# or idle policy), one "<thread id> <name>" a line.
low_priority_threads() {
  local task line fields name
  for task in /proc/"$1"/task/[0-9]*; do
    read -r line 2>/dev/null <"$task/stat" || continue
    read -r name 2>/dev/null <"$task/comm"
    # The fields after the name: the state is the first, nice the 17th, the policy the 39th.
    read -ra fields <<<"${line##*) }"
    if [ "${fields[16]:-0}" -gt 0 ] || [ "${fields[38]:-0}" = 3 ] || [ "${fields[38]:-0}" = 5 ]; then
      echo "${task##*/} $name"
    fi
  done
}

# Sends the quit signal SIGNAL (default TERM) to the engine's process PID, noting first in
# low_priority_at_quit.txt of the case's folder the threads it has below the normal priority:
# the process's exit waits for them, and a busy machine can hold them past the quit deadline.
send_quit_signal() {
  local pid=$1 signal=${2:-TERM}
  low_priority_threads "$pid" >>"$CASE_FOLDER/low_priority_at_quit.txt"
  kill -"$signal" "$pid"
}

# The engine had no thread below the normal priority when a quit signal came (see
# send_quit_signal).
expect_no_low_priority_threads_at_quit() {
  [ ! -s "$CASE_FOLDER/low_priority_at_quit.txt" ] ||
    fail "the player had threads below the normal priority when the quit signal came, which its exit waits for: $(cut -d' ' -f2- "$CASE_FOLDER/low_priority_at_quit.txt" | sort -u | tr '\n' ' ')"
}

# Once FILE holds something, sends SIGNAL (default TERM) to the engine's process PID and
# writes into ended_after_ms.txt how long the process lived on (given up after 20 s):
# `signal_once_file_exists PID FILE [SIGNAL]`, called by a case's drive_player driver.
signal_once_file_exists() {
  local pid=$1 file=$2 signal=${3:-TERM}
  local waited=0
  while [ ! -s "$file" ] && [ $waited -lt $((RUN_TIMEOUT * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  local start
  start=$(date +%s%N)
  send_quit_signal "$pid" "$signal"
  while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - start)) -lt 20000000000 ]; do sleep 0.02; done
  echo $((($(date +%s%N) - start) / 1000000)) > ended_after_ms.txt
}

# The run ended within MS milliseconds of the signal signal_once_file_exists sent.
expect_ended_within() {
  local ms
  ms=$(cat ended_after_ms.txt 2>/dev/null)
  [ -n "$ms" ] && [ "$ms" -lt "$1" ] || fail "the run ended ${ms:-?} ms after the signal, expected within $1 ms"
}

# Runs the engine under a private X server and, inside that server, hands the id of its
# window titled TITLE to the given function, which sends real input with xdotool:
# `drive_input TITLE FN args...`. FN runs in a child shell and may call wait_for_lines. When
# FN returns, the file "done" is made in the case's folder: the case's script ends the run
# when it sees it.
drive_input() {
  local title=$1 driver=$2
  shift 2
  rm -f done
  export -f "$driver" wait_for_lines
  DRIVE_TITLE=$title DRIVE_FN=$driver "$CASE_SOURCE/../support/with-xvfb.sh" bash -c '
    timeout -k 5 "$RUN_TIMEOUT" "$QZ_PLAYER" "$@" >stdout.txt 2>stderr.txt &
    player=$!
    window=$(timeout "$RUN_TIMEOUT" xdotool search --sync --onlyvisible --name "^$DRIVE_TITLE\$" | head -n1)
    [ -n "$window" ] || echo "drive_input: no visible window \"$DRIVE_TITLE\"" >driver_failed.txt
    [ -n "$window" ] && "$DRIVE_FN" "$window"
    touch done
    wait $player' drive "$@"
}

# Waits until the file holds at least COUNT lines matching TEXT (fixed string).
wait_for_lines() {
  local file=$1 text=$2 count=${3:-1} limit=${4:-$RUN_TIMEOUT}
  local waited=0 found
  while true; do
    found=$(grep -cF -- "$text" "$file" 2>/dev/null)
    [ "${found:-0}" -ge "$count" ] && break
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -ge $((limit * 10)) ] && return 1
  done
  return 0
}

# Log text without the "[date time] " prefix of each line.
log_text() {
  sed -e 's/^\[[^]]*\]:\{0,1\} //' "$1" 2>/dev/null
}

expect_status() {
  [ "$STATUS" -eq "$1" ] || fail "exit status $STATUS, expected $1"
}

expect_status_nonzero() {
  [ "$STATUS" -ne 0 ] || fail "exit status 0, expected a failure status"
}

expect_file() {
  [ -f "$1" ] || fail "missing file $1"
}

expect_no_file() {
  [ ! -e "$1" ] || fail "unexpected file $1"
}

# The log holds a line equal to TEXT (after the time stamp).
expect_log_line() {
  log_text "$1" | grep -qxF -- "$2" || fail "$1 lacks the line \"$2\""
}

expect_no_log_line() {
  ! log_text "$1" | grep -qxF -- "$2" || fail "$1 has the line \"$2\""
}

# Number of lines of the log equal to TEXT.
count_log_lines() {
  log_text "$1" | grep -cxF -- "$2" || true
}

# The log holds lines equal to each of the texts, in this order (others may lie between).
expect_log_order() {
  local file=$1
  shift
  local line=0 text found
  for text in "$@"; do
    found=$(log_text "$file" | awk -v start="$line" -v want="$text" 'NR > start && $0 == want { print NR; exit }')
    if [ -z "$found" ]; then
      fail "$file lacks \"$text\" after line $line"
      return
    fi
    line=$found
  done
}

expect_file_text() {
  local got
  got=$(cat "$1" 2>/dev/null)
  [ "$got" = "$2" ] || fail "$1 holds \"$got\", expected \"$2\""
}

# Little-endian unsigned integer of SIZE bytes (1, 2 or 4) at OFFSET of a file.
read_uint() {
  od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '
}

# "WIDTH HEIGHT BITS" of a BMP file: its size in pixels and its bits per pixel.
bmp_size() {
  echo "$(read_uint "$1" 18 4) $(read_uint "$1" 22 4) $(read_uint "$1" 28 2)"
}

# FILE is a 24-bit BMP of WIDTH x HEIGHT pixels: `expect_bmp FILE WIDTH HEIGHT`.
expect_bmp() {
  local got
  if [ ! -f "$1" ]; then
    fail "missing file $1"
  elif [ "$(head -c 2 "$1")" != "BM" ]; then
    fail "$1 lacks the BMP magic"
  else
    got=$(bmp_size "$1")
    [ "$got" = "$2 $3 24" ] || fail "$1 is $got (width, height, bits per pixel), expected $2 $3 24"
  fi
}

# The pixel bytes of a BMP (blue, green, red; rows from the bottom), from where its header
# says they start.
bmp_pixel_bytes() {
  tail -c +$(($(read_uint "$1" 10 4) + 1)) "$1"
}

# "r g b" of the pixel at x, y (from the bottom) of a 24-bit BMP without row padding.
bmp_pixel() {
  local width b g r
  read -r width _ <<<"$(bmp_size "$1")"
  read -r b g r <<<"$(bmp_pixel_bytes "$1" | tail -c +$((($3 * width + $2) * 3 + 1)) | head -c 3 | od -An -tu1)"
  echo "$r $g $b"
}

# Number of pixel bytes that are not zero in a 24-bit BMP.
bmp_nonzero_bytes() {
  bmp_pixel_bytes "$1" | tr -d '\000' | wc -c
}

# The pixel at x, y (from the bottom) of a BMP lies within the tolerance of r g b in every
# channel: `expect_pixel FILE X Y R G B TOLERANCE [WHAT]`.
expect_pixel() {
  local got pr pg pb d
  got=$(bmp_pixel "$1" "$2" "$3")
  read -r pr pg pb <<<"$got"
  for d in $((pr - $4)) $((pg - $5)) $((pb - $6)); do
    if [ "${d#-}" -gt "$7" ]; then
      fail "${8:-$1 pixel $2 $3}: $got, expected $4 $5 $6 within $7"
      return
    fi
  done
}

# script.log holds nothing but the start-up lines, the loaded files and dropped frames:
# every script error and every message of a script call (some say "eror") lands there.
expect_no_script_error() {
  local other
  other=$(log_text logs/script.log | grep -vxE "Logfile started\.\.\.|Script::init( done)?|loading '[^']*'|DROPPEDFRAME")
  [ -z "$other" ] || fail "script.log reports: $(echo "$other" | head -3)"
}

show_logs() {
  local f
  for f in logs/*.log stdout.txt stderr.txt driver_failed.txt; do
    [ -s "$f" ] || continue
    echo "---- $f"
    tail -n 40 "$f"
  done
}

# The number of pixels of a 24-bit BMP whose rows need no padding that differ from the
# colour r g b by more than the tolerance in any channel.
bmp_pixels_off() {
  bmp_pixel_bytes "$1" | od -An -v -tu1 |
    awk -v r="$2" -v g="$3" -v b="$4" -v t="$5" '
      function d(x, y) { return x > y ? x - y : y - x }
      { for (i = 1; i <= NF; i++) { v[n % 3] = $i; n++
          if (n % 3 == 0 && (d(v[0], b) > t || d(v[1], g) > t || d(v[2], r) > t)) off++ } }
      END { print off + 0 }'
}

# The engine's program files in "shaders/" of the case's folder, where the engine loads
# them from.
use_shaders() {
  cp -r "$CASE_SOURCE/../../shaders" .
}

# Saves what the X server shows of the engine's window, titled TITLE, as a 24-bit BMP
# (bottom row first), while drive_player runs it: `grab_window FILE TITLE`.
grab_window() {
  local file=$1 title=$2 display id X Y WIDTH HEIGHT
  display=$(cat player.display 2>/dev/null)
  id=$(DISPLAY=$display timeout 20 xdotool search --sync --name "^$title\$" | head -n1)
  [ -n "$id" ] || return 1
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$id")"
  ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x$HEIGHT" -i "$display+$X,$Y" \
    -frames:v 1 -pix_fmt bgr24 "$file" </dev/null
}

# The share, in thousandths, of a 24-bit BMP's pixels (rows without padding) within the
# tolerance of the colour r g b in every channel: `bmp_permille_near FILE R G B TOLERANCE`.
bmp_permille_near() {
  local width height off
  read -r width height _ <<<"$(bmp_size "$1")"
  off=$(bmp_pixels_off "$@")
  echo $(((width * height - off) * 1000 / (width * height)))
}

# The processes whose parent is PID.
children_of() {
  local stat line rest
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    rest=${line##*) }
    rest=${rest#* }
    [ "${rest%% *}" = "$1" ] || continue
    stat=${stat#/proc/}
    echo "${stat%/stat}"
  done
}

# The boxes the toolkit draws itself for the player PID (where the X server has the fonts for
# them): children with the player's program file while the player waits for them (wait4, call
# 61); the leak check's helper at exit is one too, but the player does not wait for it so.
own_boxes_of() {
  local pid=$1 program call child
  program=$(readlink "/proc/$pid/exe")
  read -r call _ <"/proc/$pid/syscall" 2>/dev/null
  [ "$call" = 61 ] || return 0
  for child in $(children_of "$pid"); do
    [ "$(readlink "/proc/$child/exe")" = "$program" ] && echo "$child"
  done
}

# Drives a player whose boxes close at once (use_box_program close): a box the toolkit draws
# itself is closed (killed), so that its text goes to the box program.
close_own_boxes() {
  local pid=$1 child
  while ! process_ended "$pid"; do
    for child in $(own_boxes_of "$pid"); do kill -KILL "$child"; done
    sleep 0.1
  done
}

# The lines of boxes.txt (see use_box_program) with each box's line breaks as spaces: the text
# as it was before the box's lines were wrapped to the screen.
box_texts() {
  sed 's/\\n/ /g' boxes.txt 2>/dev/null
}

# Waits until the player PID shows a box, either way one is shown: the box program called
# (boxes.txt, see use_box_program) or a box the toolkit draws itself, at most LIMIT seconds;
# false when none came.
wait_for_box() {
  local pid=$1 limit=$2 end
  end=$(($(now_ms) + limit * 1000))
  while [ "$(now_ms)" -lt "$end" ] && ! process_ended "$pid"; do
    [ -s boxes.txt ] || [ -n "$(own_boxes_of "$pid")" ] && return 0
    sleep 0.1
  done
  [ -s boxes.txt ]
}

# Turns the player's boxes on for the runs that follow (QZ_NO_DIALOGS unset), shown by a
# stand-in for the desktop's box program: bin/zenity in the case's folder, first in PATH.
# Each box it shows adds the line "<process id> <text>" to boxes.txt in the player's folder,
# the text's line breaks written as \n (box_texts gives them back as spaces); with
# "stay" it stays open like a box nobody closes, with "close" it closes at once. Where the X
# server has the fonts for it, the toolkit draws its box itself instead, in a child process of
# the player, and never calls the program: the private X servers of the runs that follow have
# only the fonts built into the server, which that box cannot use.
use_box_program() {
  mkdir -p bin
  {
    echo '#!/bin/bash'
    echo 'text='
    echo 'while [ $# -gt 0 ]; do [ "$1" = --text ] && text=$2; shift; done'
    echo 'echo "$$ ${text//$'"'\\n'"'/\\n}" >>boxes.txt'
    if [ "$1" = stay ]; then echo 'exec sleep 600'; else echo 'exit 0'; fi
  } >bin/zenity
  chmod +x bin/zenity
  export PATH="$PWD/bin:$PATH"
  export QZ_XVFB_FONT_PATH=built-ins
  unset QZ_NO_DIALOGS
}
