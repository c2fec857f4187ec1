-- Sound: writes a short tone as a WAV file, plays it looping as it circles the listener,
-- then fades it out. The window shows it from above: the listener in the middle, facing
-- up the window, the sound as a marker on its circle, and the sound's state and position
-- as text in a small font this script writes at start. Close the window to end.

engine.title = "audio"
engine.window.size.x = 800
engine.window.size.y = 600
engine.widescreen.on = false
engine.limitFps = 60
fog.color.r, fog.color.g, fog.color.b = 0.06, 0.07, 0.1   -- the background colour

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

-- A 3 x 5 pixel font of capitals, digits and a few signs, written as a font file (magic,
-- glyph table, alpha bitmap). Each glyph: five rows, top first, of three pixels (4 = left,
-- 2 = middle, 1 = right).
local patterns = {
  A = "25755", B = "65656", C = "34443", D = "65556", E = "74647", F = "74644", G = "34553",
  H = "55755", I = "72227", J = "11152", K = "55655", L = "44447", M = "57755", N = "65555",
  O = "25552", P = "65644", Q = "25563", R = "65655", S = "34216", T = "72222", U = "55557",
  V = "55552", W = "55775", X = "55255", Y = "55222", Z = "71247",
  ["0"] = "75557", ["1"] = "26227", ["2"] = "61247", ["3"] = "61216", ["4"] = "55711",
  ["5"] = "74616", ["6"] = "34757", ["7"] = "71222", ["8"] = "75757", ["9"] = "75716",
  ["."] = "00002", [":"] = "02020", ["-"] = "00700", [" "] = "00000",
}

local function int32(n)
  if n < 0 then n = n + 4294967296 end
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256); n = math.floor(n / 256) end
  return table.concat(b)
end

local function float32(f)
  if f == 0 then return int32(0) end
  local m, e = math.frexp(f)          -- f = m * 2^e, 0.5 <= m < 1 (no negatives here)
  return int32((e + 126) * 8388608 + math.floor((m * 2 - 1) * 8388608 + 0.5))
end

local function writeFont(file)
  local pixel, cellW, cellH = 3, 16, 32          -- texels per font pixel; 8 x 16 glyph cells
  local texW, texH = 8 * cellW, 16 * cellH
  local glyphs, alpha = {}, {}
  for i = 1, texW * texH do alpha[i] = "\0" end
  for c = 0, 127 do
    local rows = patterns[string.upper(string.char(c))]
    local w, h = 0, 0
    if rows then
      w, h = 3 * pixel, 7 * pixel                -- two empty rows below keep lines apart
      local x0, y0 = (c % 8) * cellW, math.floor(c / 8) * cellH
      for row = 1, 5 do
        local bits = tonumber(string.sub(rows, row, row))
        for col = 0, 2 do
          if math.floor(bits / 2 ^ (2 - col)) % 2 == 1 then
            for y = 0, pixel - 1 do
              for x = 0, pixel - 1 do
                alpha[(y0 + (row - 1) * pixel + y) * texW + x0 + col * pixel + x + 1] = "\255"
              end
            end
          end
        end
      end
    end
    -- advanceX, advanceY, offsetX, offsetY, width, height, four texture coordinates.
    glyphs[#glyphs + 1] = float32(w + pixel) .. float32(0) .. float32(0) .. float32(h) ..
                          int32(w) .. int32(h) .. string.rep(float32(0), 4)
  end
  local out = assert(io.open(file, "wb"))
  out:write("QZF1", string.rep("\0", 256), int32(texW), int32(texH), table.concat(glyphs), table.concat(alpha))
  out:close()
end

-- Global, so that a script running this one can reach the sound.
tone = nil
local elapsed = 0
local circleSeconds = 3

-- The map: the listener in the middle of the window, 15 pixels to a unit of the scene.
local centreX, centreY, pixelsPerUnit = 400, -320, 15

local function square(name, size, r, g, b)
  level.add(name, "panel")
  obj[name].scale.x, obj[name].scale.y = size, size
  obj[name].color.r, obj[name].color.g, obj[name].color.b = r, g, b
end

-- Places a square panel with its middle on a point of the scene's ground (x, z); the
-- listener faces -z, up the window.
local function place(name, x, z)
  local half = obj[name].scale.x / 2
  obj[name].pos.x = centreX + x * pixelsPerUnit - half
  obj[name].pos.y = centreY - z * pixelsPerUnit + half
end

local function label(name, x, y, r, g, b)
  level.add(name, "textpanel")
  obj[name].pos.x, obj[name].pos.y = x, y
  obj[name].color.r, obj[name].color.g, obj[name].color.b = r, g, b
end

function main()
  mouse.visible = false
  writeFont("smallfont.qzf")
  text.loadFont("small", "smallfont.qzf")

  -- The circle the sound travels, the listener, and the sound's marker.
  level.add("path", "circle")
  obj.path.pos.x, obj.path.pos.y = centreX, centreY
  obj.path.scale.x, obj.path.scale.y = 10 * pixelsPerUnit, 10 * pixelsPerUnit
  obj.path.color.r, obj.path.color.g, obj.path.color.b, obj.path.color.a = 0.3, 0.35, 0.45, 1
  square("listener", 20, 0.9, 0.9, 0.9)
  place("listener", 0, 0)
  label("you", centreX - 36, centreY - 20, 0.9, 0.9, 0.9)
  obj.you:text("LISTENER")
  square("marker", 16, 1, 0.75, 0.2)
  obj.marker.pos.z = 5   -- a layer above the line of the circle

  label("title", 20, -20, 0.6, 0.8, 1)
  obj.title:text("A TONE CIRCLING THE LISTENER")
  label("state", 20, -50, 0.95, 0.95, 0.8)
  label("position", 20, -80, 0.95, 0.95, 0.8)
  if not hardware.audio then
    label("device", 20, -560, 1, 0.4, 0.4)
    obj.device:text("NO AUDIO DEVICE: NOTHING IS HEARD")
  end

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
  -- Until the first rate is measured (fps 0, a quarter of a second) it is 60; those frames
  -- count as frames at 60 a second, or the circle would be over before it is seen.
  elapsed = elapsed + (fps > 0 and time or 1) / 60
  local angle = elapsed * 2
  tone:pos(10 * math.cos(angle), 0, 10 * math.sin(angle))

  if elapsed >= circleSeconds and tone:fade() == 0 then
    -- Two seconds to silence, then the sound stops and frees its source.
    tone:fade(2)
    tone:stop()
  end

  local p = tone:pos()
  place("marker", p.x, p.z)
  -- Without a sound device a sound that ends reports no state at all.
  local state = tone:state()
  if state == "" then state = "ended" end
  if tone:fade() > 0 then state = state .. " - fading" end
  obj.state:text("SOUND: " .. string.upper(state))
  obj.position:text(string.format("POSITION: X %.1f  Z %.1f", p.x, p.z))
end
