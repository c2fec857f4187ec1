# The video example run with a damaged copy of the installed libavcodec first on the library
# path; the case defines `damage SOURCE TARGET`, which makes TARGET from the real library.
# The clip's open fails with the reason, and the run goes on to its end.
run_engine() {
  cp "$CASE_SOURCE/../../examples/video/video.lua" .
  mkdir -p damaged
  local soname path
  while read -r soname path; do
    [ -e "damaged/$soname" ] || damage "$path" "damaged/$soname"
  done < <( (ldconfig -p 2>/dev/null || /sbin/ldconfig -p) |
    awk '$1 ~ /^libavcodec\.so\.[0-9]+$/ && $NF ~ /^\// { print $1, $NF }')
  LD_LIBRARY_PATH="$PWD/damaged${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" run_player "$CASE_NAME.lua"
}

check() {
  ls damaged/libavcodec.so.* >/dev/null 2>&1 || fail "no libavcodec found to damage a copy of"
  expect_status 0
  expect_file_text frames.txt "3"
  expect_log_line logs/main.log "Failed To Open AVI Stream 'clip.avi'"
  log_text logs/video.log |
    grep -q "^Failed To Open AVI Stream 'clip.avi': the video libraries do not load: .*/damaged/libavcodec\.so\.[0-9]*: $REASON\$" ||
    fail "video.log: no line with the reason \"$REASON\""
}
