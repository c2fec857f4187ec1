-- Writes a font file whose every glyph but the space is a solid w x 12 block advancing by
-- w + 1, in cells of 16 x 16 texels:
--
--   dofile("block_font.lua")   -- the engine's dofile returns nothing: the global below
--   writeBlockFont("wide.qzf", 8)
local function int32(n)
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256) n = math.floor(n / 256) end
  return table.concat(b)
end

local function float32(f)
  if f == 0 then return int32(0) end
  local m, e = math.frexp(f)
  return int32((e + 126) * 8388608 + math.floor((m * 2 - 1) * 8388608 + 0.5))
end

function writeBlockFont(path, w)
  local texW, texH, h = 128, 256, 12
  local glyphs, alpha = {}, {}
  for i = 1, texW * texH do alpha[i] = "\0" end
  for c = 0, 127 do
    local gw = c == 32 and 0 or w
    local x0, y0 = (c % 8) * 16, math.floor(c / 8) * 16
    for y = 0, h - 1 do
      for x = 0, gw - 1 do alpha[(y0 + y) * texW + x0 + x + 1] = "\255" end
    end
    glyphs[#glyphs + 1] = float32(w + 1) .. float32(0) .. float32(0) .. float32(h) ..
                          int32(gw) .. int32(h) .. string.rep(float32(0), 4)
  end
  local f = assert(io.open(path, "wb"))
  f:write("QZF1", string.rep("\0", 256), int32(texW), int32(texH), table.concat(glyphs), table.concat(alpha))
  f:close()
end
