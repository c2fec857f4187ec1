# What a run of playEncodings (shared/wav_encodings.lua) must leave, whatever device it had:
# the run ends cleanly, every playable encoding plays with its offset moving on and gives its
# length (a second), the Ogg Vorbis stream gives its own, and every other one is refused with
# a message that names the file and its encoding or layout.

# The Ogg Vorbis file the run loads beside the WAV files: a second of silence at 8000 Hz.
write_ogg() {
  head -c 16000 /dev/zero >stream.raw
  oggenc -Q -r -B 16 -C 1 -R 8000 -o stream.ogg stream.raw || fail "oggenc could not write stream.ogg"
  rm -f stream.raw
}

check_encodings() {
  expect_status 0
  local playing="pcm8.wav pcm16.wav float32.wav extensible16.wav extensiblefloat.wav" f expected
  expected="pcm8.wav loads, offset 0, length 1.000
pcm8.wav playing
pcm16.wav loads, offset 0, length 1.000
pcm16.wav playing
pcm24.wav refused
pcm32.wav refused
float32.wav loads, offset 0, length 1.000
float32.wav playing
extensible16.wav loads, offset 0, length 1.000
extensible16.wav playing
extensible24.wav refused
extensiblefloat.wav loads, offset 0, length 1.000
extensiblefloat.wav playing
extensibleother.wav refused
align3.wav refused
rate0.wav refused
nochannels.wav refused
stream.ogg loads, length 1.000"
  for f in $playing; do expected+=$'\n'"$f next frame playing"; done
  for f in $playing; do
    expected+=$'\n'"$f moved on true"$'\n'"$f paused at 0.50"$'\n'"$f stopped at 0, length 1.000"
  done
  expect_file_text results.txt "$expected"

  expect_log_order logs/script.log \
    "audio error: could not load file 'pcm24.wav', 24-bit samples are not supported" \
    "audio error: could not load file 'pcm32.wav', 32-bit samples are not supported" \
    "audio error: could not load file 'extensible24.wav', 24-bit samples are not supported" \
    "audio error: could not load file 'extensibleother.wav', extensible samples of sub-format {00000001-0721-11d3-8644-c8c1ca000000} are not supported" \
    "audio error: could not load file 'align3.wav', a block align of 3 bytes leaves a partial frame of 16-bit mono samples (2 bytes a frame)" \
    "audio error: could not load file 'rate0.wav', a sample rate of 0 Hz is not supported" \
    "audio error: could not load file 'nochannels.wav', 0 channels are not supported"
  # Nothing else went wrong: the refusals and their "error loading" are all the messages.
  local other
  other=$(log_text logs/script.log |
    grep -vxE "Logfile started\.\.\.|Script::init( done)?|loading '[^']*'|DROPPEDFRAME|error loading( \(repeated [0-9]+ more times?\))?|audio error: could not load file '[a-z0-9]+\.wav', .* not supported|audio error: could not load file 'align3\.wav', a block align .*")
  [ -z "$other" ] || fail "script.log reports: $(echo "$other" | head -3)"
  ! grep -q "engine error" stdout.txt stderr.txt logs/*.log || fail "the run reports an engine error"
}
