-- Writes a w x h 24-bit BMP of one colour for the runs that need a picture to load:
--
--   dofile("bmp_file.lua")   -- the engine's dofile returns nothing: the global below
--   writeBmp("red.bmp", 16, 16, 255, 0, 0)
function writeBmp(name, w, h, r, g, b)
  local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
  local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
  local rowSize = math.ceil(w * 3 / 4) * 4
  local row = string.rep(string.char(b, g, r), w) .. string.rep("\0", rowSize - w * 3)
  local pixels = string.rep(row, h)
  local f = assert(io.open(name, "wb"))
  f:write("BM", u32(54 + #pixels), u32(0), u32(54), u32(40), u32(w), u32(h), u16(1), u16(24),
          u32(0), u32(#pixels), u32(2835), u32(2835), u32(0), u32(0), pixels)
  f:close()
end
