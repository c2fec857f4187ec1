-- Writes an uncompressed AVI clip (24-bit DIB frames) for the runs that play a video:
--
--   dofile("avi_clip.lua")   -- the engine's dofile returns nothing: the global below
--   writeAviClip("clip.avi", 64, 48, 12, 25)   -- width, height, frames, frames a second
--
-- Each frame is one colour that changes with the frame number.
function writeAviClip(name, width, height, count, rate)
  local function int32(n)
    if n < 0 then n = n + 4294967296 end
    local b = {}
    for i = 1, 4 do b[i] = string.char(n % 256) n = math.floor(n / 256) end
    return table.concat(b)
  end
  local function int16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
  local function chunk(id, data) return id .. int32(#data) .. data end
  local function list(kind, data) return "LIST" .. int32(4 + #data) .. kind .. data end
  local rowBytes = math.ceil(width * 3 / 4) * 4
  local frameBytes = rowBytes * height
  local avih = int32(math.floor(1000000 / rate)) .. int32(frameBytes * rate) .. int32(0) .. int32(0x10) ..
               int32(count) .. int32(0) .. int32(1) .. int32(frameBytes) .. int32(width) .. int32(height) ..
               string.rep(int32(0), 4)
  local strh = "vids" .. "DIB " .. int32(0) .. int16(0) .. int16(0) .. int32(0) .. int32(1) .. int32(rate) ..
               int32(0) .. int32(count) .. int32(frameBytes) .. int32(-1) .. int32(0) .. int16(0) .. int16(0) ..
               int16(width) .. int16(height)
  local strf = int32(40) .. int32(width) .. int32(height) .. int16(1) .. int16(24) .. int32(0) ..
               int32(frameBytes) .. int32(0) .. int32(0) .. int32(0) .. int32(0)
  local header = list("hdrl", chunk("avih", avih) .. list("strl", chunk("strh", strh) .. chunk("strf", strf)))
  local chunks, index, offset = {}, {}, 4  -- chunk offsets count from the "movi" word
  for i = 1, count do
    local row = string.rep(string.char(i * 37 % 256, i * 11 % 256, 255 - i * 37 % 256), width)
    chunks[i] = chunk("00db", string.rep(row .. string.rep("\0", rowBytes - 3 * width), height))
    index[i] = "00db" .. int32(0x10) .. int32(offset) .. int32(frameBytes)
    offset = offset + 8 + frameBytes
  end
  local body = "AVI " .. header .. list("movi", table.concat(chunks)) .. chunk("idx1", table.concat(index))
  local f = assert(io.open(name, "wb"))
  f:write("RIFF", int32(#body), body)
  f:close()
end
