-- Sound: writes a short tone as a WAV file, plays it looping as it circles the listener,
-- then fades it out. Close the window to end.

engine.title = "audio"

-- One second of a 16-bit mono tone at 22050 Hz, written with the file functions of the
-- script language.
local function writeTone(path, frequency)
  local rate, seconds = 22050, 1
  local frames = rate * seconds

  local function u32(n)
    return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256,
                       math.floor(n / 16777216) % 256)
  end
  local function u16(n)
    return string.char(n % 256, math.floor(n / 256) % 256)
  end

  local samples = {}
  for i = 0, frames - 1 do
    -- A soft attack and release on every cycle of the loop keeps the seam silent.
    local envelope = math.min(1, i / 500, (frames - i) / 500)
    local value = math.floor(12000 * envelope * math.sin(2 * math.pi * frequency * i / rate))
    if value < 0 then value = value + 65536 end
    samples[#samples + 1] = u16(value)
  end
  local data = table.concat(samples)

  local file = io.open(path, "wb")
  file:write("RIFF", u32(36 + #data), "WAVE")
  file:write("fmt ", u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16))
  file:write("data", u32(#data), data)
  file:close()
end

-- Global, so that a script running this one can reach the sound.
tone = nil
local elapsed = 0
local circleSeconds = 3

function main()
  writeTone("tone.wav", 440)
  tone = audio.load("tone.wav")
  tone:loop(true)
  -- Heard within 20 units, fading with distance; placed in 3D around the listener.
  tone:range(20)
  tone:directional(true)
  tone:volume(0.8)
  tone:play()
end

function perframe()
  if tone == nil then return end
  -- `time` is 60 / fps: frames advance the circle at the same speed at any frame rate.
  elapsed = elapsed + time / 60
  local angle = elapsed * 2
  tone:pos(10 * math.cos(angle), 0, 10 * math.sin(angle))

  if elapsed >= circleSeconds and tone:fade() == 0 then
    -- Two seconds to silence, then the sound stops and frees its source.
    tone:fade(2)
    tone:stop()
  end
end
