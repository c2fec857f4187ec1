#!/usr/bin/env bash
# Runs a command under a private Xvfb server (1024x768x24). The server picks a free
# display itself (-displayfd) and writes its number once it takes connections, so any
# number of these can start at once. On a busy machine the start may take long: the wait
# is generous, and a server that ends without a display is started again. QZ_XVFB_FONT_PATH,
# when set, is the server's font path instead of the one it was built with.
set -u
xvfb=
display=
fonts=()
[ -n "${QZ_XVFB_FONT_PATH:-}" ] && fonts=(-fp "$QZ_XVFB_FONT_PATH")
for attempt in 1 2 3; do
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "${fonts[@]}" 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  display=$(timeout 120 head -n1 <"$fifo")
  rm -f "$fifo"
  [ -n "$display" ] && break
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  echo "with-xvfb: Xvfb did not start (attempt $attempt)" >&2
done
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
# No session bus goes with the private server. Without an address the D-Bus library (which
# SDL's video start loads) tries to start one for the display, forking the whole process for
# each dbus-launch on the PATH, and keeps an allocation the leak check then looks up.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# GL programs: the sanitizer's record of the driver's dynamic TLS blocks can make the leak
# check at exit crash (see tests/e2e/run_case.sh); the blocks are still reached without it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
