-- WAV files of every encoding a sound tool may write, a second of a 440 Hz tone each, and a
-- run that loads each and calls the sound methods on it:
--
--   dofile("wav_encodings.lua")
--   for _, e in ipairs(wavEncodings) do writeEncoding(e) end   -- writes e.file
--   playEncodings("results.txt")
--
-- `plays` says whether the engine plays it; else `refusal` is the reason audio.load gives.
-- `align`, `rate` and `channels` set what the format chunk says (by default the truth: one
-- channel at 8000 Hz); the samples are the tone's all the same.
dofile("results.lua")

local pcm, float = 1, 3
local rate = 8000

wavEncodings = {
  {file = "pcm8.wav", tag = pcm, bits = 8, plays = true},
  {file = "pcm16.wav", tag = pcm, bits = 16, plays = true},
  {file = "pcm24.wav", tag = pcm, bits = 24, refusal = "24-bit samples are not supported"},
  {file = "pcm32.wav", tag = pcm, bits = 32, refusal = "32-bit samples are not supported"},
  {file = "float32.wav", tag = float, bits = 32, plays = true},
  {file = "extensible16.wav", tag = pcm, bits = 16, extensible = true, plays = true},
  {file = "extensible24.wav", tag = pcm, bits = 24, extensible = true,
   refusal = "24-bit samples are not supported"},
  {file = "extensiblefloat.wav", tag = float, bits = 32, extensible = true, plays = true},
  {file = "extensibleother.wav", tag = pcm, bits = 16, extensible = true, otherGuid = true,
   refusal = "extensible samples of sub-format {00000001-0721-11d3-8644-c8c1ca000000} are not supported"},
  -- Layouts no device plays: refused with a device (OpenAL would say "Invalid Value") and
  -- without one alike.
  {file = "align3.wav", tag = pcm, bits = 16, align = 3,
   refusal = "a block align of 3 bytes leaves a partial frame of 16-bit mono samples (2 bytes a frame)"},
  {file = "rate0.wav", tag = pcm, bits = 16, rate = 0, refusal = "a sample rate of 0 Hz is not supported"},
  {file = "nochannels.wav", tag = pcm, bits = 16, channels = 0, refusal = "0 channels are not supported"},
}

-- An Ogg Vorbis file the run loads beside them when it is there (the check writes it with
-- oggenc: a second of silence at 8000 Hz), and its length.
oggFile = "stream.ogg"

local function le(n, bytes)
  local out = {}
  for _ = 1, bytes do
    out[#out + 1] = string.char(n % 256)
    n = math.floor(n / 256)
  end
  return table.concat(out)
end

-- The bits of a single-precision float, for |v| < 1.
local function floatBits(v)
  if v == 0 then return 0 end
  local sign = v < 0 and 2 ^ 31 or 0
  local m, e = math.frexp(math.abs(v))  -- |v| = m * 2^e, 0.5 <= m < 1
  return sign + (e + 126) * 2 ^ 23 + math.floor((m * 2 - 1) * 2 ^ 23 + 0.5)
end

local function sample(e, v)
  if e.tag == float then return le(floatBits(v), 4) end
  if e.bits == 8 then return string.char(128 + math.floor(v * 127 + 0.5)) end
  local full = 2 ^ (e.bits - 1) - 1
  local n = math.floor(v * full + 0.5)
  if n < 0 then n = n + 2 ^ e.bits end
  return le(n, e.bits / 8)
end

function writeEncoding(e)
  local samples = {}
  for i = 0, rate - 1 do samples[#samples + 1] = sample(e, 0.5 * math.sin(2 * math.pi * 440 * i / rate)) end
  samples = table.concat(samples)
  local block = e.align or e.bits / 8
  local fileRate = e.rate or rate
  local fmt = le(e.extensible and 0xFFFE or e.tag, 2) .. le(e.channels or 1, 2) .. le(fileRate, 4) ..
              le(fileRate * block, 4) .. le(block, 2) .. le(e.bits, 2)
  if e.extensible then
    -- cbSize, valid bits, the front centre speaker, the sub-format GUID.
    local guid = e.otherGuid and "\1\0\0\0\33\7\211\17\134\68\200\193\202\0\0\0"
                 or le(e.tag, 4) .. "\0\0\16\0\128\0\0\170\0\56\155\113"
    fmt = fmt .. le(22, 2) .. le(e.bits, 2) .. le(4, 4) .. guid
  end
  local f = io.open(e.file, "wb")
  f:write("RIFF", le(4 + 8 + #fmt + 8 + #samples, 4), "WAVE", "fmt ", le(#fmt, 4), fmt,
          "data", le(#samples, 4), samples)
  f:close()
end

-- Sets main() and perframe(): main() loads every encoding and calls the methods that once
-- ended the run (rewind, offset, play) on each sound it gets; the frames after it wait until
-- every sound's offset has moved on (the clock's frames or the device's real time), then
-- pause, set and read the offset, stop and rewind. What each gave goes to `results`, a line a
-- call, and the run ends.
function playEncodings(results)
  local lines, sounds, frame = {}, {}, 0
  local function note(text) lines[#lines + 1] = text end

  function main()
    camera.fly, camera.freeze = true, true
    audio.volume = 0  -- heard nowhere, whatever device opened
    for _, e in ipairs(wavEncodings) do
      writeEncoding(e)
      local s = audio.load(e.file)
      if s then
        s:rewind()
        note(e.file .. " loads, offset " .. s:offset() .. ", length " .. string.format("%.3f", s:length()))
        s:play()
        note(e.file .. " " .. s:state())
        sounds[#sounds + 1] = {file = e.file, s = s}
      else
        note(e.file .. " refused")
      end
    end
    local f = io.open(oggFile, "rb")
    if f then
      f:close()
      local s = audio.load(oggFile)
      note(oggFile .. (s and " loads, length " .. string.format("%.3f", s:length()) or " refused"))
    else
      note(oggFile .. " missing")
    end
  end

  local function moved()
    for _, sound in ipairs(sounds) do
      if sound.s:offset() <= 0 then return false end
    end
    return true
  end

  function perframe()
    time, fps = 1, 60
    frame = frame + 1
    if frame == 1 then
      for _, sound in ipairs(sounds) do note(sound.file .. " next frame " .. sound.s:state()) end
    end
    if not moved() and frame < 6000 then return end
    for _, sound in ipairs(sounds) do
      local s = sound.s
      note(sound.file .. " moved on " .. tostring(s:offset() > 0))
      s:pause()
      s:offset(0.5)
      note(sound.file .. " paused at " .. string.format("%.2f", s:offset()))
      s:stop()
      s:rewind()
      note(sound.file .. " stopped at " .. s:offset() .. ", length " .. string.format("%.3f", s:length()))
    end
    endWithResults(results, lines)
  end
end
