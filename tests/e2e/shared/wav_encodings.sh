# What a run of playEncodings (shared/wav_encodings.lua) must leave, whatever device it had:
# the run ends cleanly, every playable encoding plays with its offset moving on, and every
# other one is refused with a message that names the file and its encoding.
check_encodings() {
  expect_status 0
  local playing="pcm8.wav pcm16.wav float32.wav extensible16.wav extensiblefloat.wav" f expected
  expected="pcm8.wav loads, offset 0
pcm8.wav playing
pcm16.wav loads, offset 0
pcm16.wav playing
pcm24.wav refused
pcm32.wav refused
float32.wav loads, offset 0
float32.wav playing
extensible16.wav loads, offset 0
extensible16.wav playing
extensible24.wav refused
extensiblefloat.wav loads, offset 0
extensiblefloat.wav playing
extensibleother.wav refused"
  for f in $playing; do expected+=$'\n'"$f next frame playing"; done
  for f in $playing; do
    expected+=$'\n'"$f moved on true"$'\n'"$f paused at 0.50"$'\n'"$f stopped at 0"
  done
  expect_file_text results.txt "$expected"

  expect_log_order logs/script.log \
    "audio error: could not load file 'pcm24.wav', 24-bit samples are not supported" \
    "audio error: could not load file 'pcm32.wav', 32-bit samples are not supported" \
    "audio error: could not load file 'extensible24.wav', 24-bit samples are not supported" \
    "audio error: could not load file 'extensibleother.wav', extensible samples of sub-format {00000001-0721-11d3-8644-c8c1ca000000} are not supported"
  # Nothing else went wrong: the refusals and their "error loading" are all the messages.
  local other
  other=$(log_text logs/script.log |
    grep -vxE "Logfile started\.\.\.|Script::init( done)?|loading '[^']*'|DROPPEDFRAME|error loading( \(repeated [0-9]+ more times?\))?|audio error: could not load file '[a-z0-9]+\.wav', .* not supported")
  [ -z "$other" ] || fail "script.log reports: $(echo "$other" | head -3)"
  ! grep -q "engine error" stdout.txt stderr.txt logs/*.log || fail "the run reports an engine error"
}
