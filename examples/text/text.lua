-- Text panels with a font this script makes itself: a 3 x 5 pixel font written as a font
-- file (magic, glyph table, alpha bitmap) at start, then loaded and shown in three panels:
-- a title centred in the window, a clock of frames, and right-aligned lines.
-- Close the window to end.

engine.title = "text"
engine.window.size.x = 800
engine.window.size.y = 600
engine.limitFps = 60
fog.color.r, fog.color.g, fog.color.b = 0.05, 0.05, 0.12

-- Each glyph: five rows, top first, of three pixels (4 = left, 2 = middle, 1 = right).
local patterns = {
  A = "25755", B = "65656", C = "34443", D = "65556", E = "74647", F = "74644", G = "34553",
  H = "55755", I = "72227", J = "11152", K = "55655", L = "44447", M = "57755", N = "65555",
  O = "25552", P = "65644", Q = "25563", R = "65655", S = "34216", T = "72222", U = "55557",
  V = "55552", W = "55775", X = "55255", Y = "55222", Z = "71247",
  ["0"] = "75557", ["1"] = "26227", ["2"] = "61247", ["3"] = "61216", ["4"] = "55711",
  ["5"] = "74616", ["6"] = "34757", ["7"] = "71222", ["8"] = "75757", ["9"] = "75716",
  ["."] = "00002", [":"] = "02020", ["!"] = "22202", ["-"] = "00700", [" "] = "00000",
}

local pixel = 4                       -- texels per font pixel
local cellW, cellH = 16, 32           -- glyph cells: 8 columns x 16 rows
local texW, texH = 8 * cellW, 16 * cellH

-- Four little-endian bytes of a 32-bit integer or of an IEEE single-precision float.
local function int32(n)
  if n < 0 then n = n + 4294967296 end
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256); n = math.floor(n / 256) end
  return table.concat(b)
end

local function float32(f)
  if f == 0 then return int32(0) end
  local sign = 0
  if f < 0 then sign = 2147483648; f = -f end
  local m, e = math.frexp(f)          -- f = m * 2^e, 0.5 <= m < 1
  return int32(sign + (e + 126) * 8388608 + math.floor((m * 2 - 1) * 8388608 + 0.5))
end

local function writeFont(file)
  local glyphs, alpha = {}, {}
  for i = 1, texW * texH do alpha[i] = "\0" end
  for c = 0, 127 do
    local ch = string.char(c)
    local rows = patterns[ch] or patterns[string.upper(ch)]
    local w, h = 0, 0
    if rows then
      -- Two empty pixel rows below the five drawn ones keep lines apart.
      w, h = 3 * pixel, 7 * pixel
      local x0, y0 = (c % 8) * cellW, math.floor(c / 8) * cellH
      for row = 1, 5 do
        local bits = tonumber(string.sub(rows, row, row))
        for col = 0, 2 do
          if math.floor(bits / 2 ^ (2 - col)) % 2 == 1 then
            for y = 0, pixel - 1 do
              for x = 0, pixel - 1 do
                local py, px = y0 + (row - 1) * pixel + y, x0 + col * pixel + x
                alpha[py * texW + px + 1] = "\255"
              end
            end
          end
        end
      end
    end
    -- advanceX, advanceY, offsetX, offsetY (up from the line's bottom), width, height,
    -- then four texture coordinates the reader computes itself.
    glyphs[#glyphs + 1] = float32(w + pixel) .. float32(0) .. float32(0) .. float32(h) ..
                          int32(w) .. int32(h) .. string.rep(float32(0), 4)
  end
  local out = assert(io.open(file, "wb"))
  out:write("QZF1", string.rep("\0", 256), int32(texW), int32(texH), table.concat(glyphs), table.concat(alpha))
  out:close()
end

writeFont("pixelfont.qzf")

local frames = 0

function main()
  mouse.visible = false
  text.loadFont("pixel", "pixelfont.qzf")

  level.add("title", "textpanel")
  obj.title:text("QZF PIXEL FONT")
  obj.title.center = true
  obj.title.scale.x = obj.title.scale.x * 3   -- three times the natural size
  obj.title.scale.y = obj.title.scale.y * 3
  obj.title.color.r, obj.title.color.g, obj.title.color.b = 1.0, 0.8, 0.2

  level.add("clock", "textpanel")
  obj.clock.pos.x, obj.clock.pos.y = 20, -20
  obj.clock.color.r, obj.clock.color.g, obj.clock.color.b = 0.6, 0.9, 1.0

  level.add("notes", "textpanel")
  obj.notes:text("RIGHT ALIGNED\nLINES END\nAT ONE EDGE")
  obj.notes.align = "right"
  obj.notes.pos.x, obj.notes.pos.y = 780, -480
  obj.notes:scissor(500, -480, 280, 56)   -- two lines of 28 pixels: the third is clipped away
end

function perframe()
  frames = frames + 1
  obj.clock:text("FRAME " .. frames)
end
