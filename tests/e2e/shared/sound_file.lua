-- Writes a short silent WAV (16-bit mono at 22050 Hz, or of the channels given) for the runs
-- that need a sound to load:
--
--   dofile("sound_file.lua")   -- the engine's dofile returns nothing: the global below
--   writeSound("the_sound.wav"[, channels])
function writeSound(path, channels)
  channels = channels or 1
  local function le(n, bytes)
    local out = {}
    for _ = 1, bytes do
      out[#out + 1] = string.char(n % 256)
      n = math.floor(n / 256)
    end
    return table.concat(out)
  end
  local samples = string.rep("\0\0", 64)
  local f = io.open(path, "wb")
  f:write("RIFF", le(36 + #samples, 4), "WAVEfmt ", le(16, 4), le(1, 2), le(channels, 2), le(22050, 4),
          le(44100 * channels, 4), le(2 * channels, 2), le(16, 2), "data", le(#samples, 4), samples)
  f:close()
end
