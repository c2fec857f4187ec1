-- A video panel playing a clip this script makes itself: an uncompressed AVI file of
-- 100 frames at 25 frames per second (a bar sweeping over changing colours), written at
-- start, then shown in a panel over most of the window. Space pauses and resumes it,
-- the arrow keys play it backwards or forwards. Close the window to end.

engine.title = "video"
engine.window.size.x = 800
engine.window.size.y = 600
engine.limitFps = 60
fog.color.r, fog.color.g, fog.color.b = 0.05, 0.05, 0.12

local width, height, frameCount, rate = 64, 48, 100, 25

-- Little-endian integers of four and two bytes.
local function int32(n)
  if n < 0 then n = n + 4294967296 end
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256); n = math.floor(n / 256) end
  return table.concat(b)
end

local function int16(n)
  return string.char(n % 256, math.floor(n / 256) % 256)
end

local function chunk(id, data) return id .. int32(#data) .. data end
local function list(kind, data) return "LIST" .. int32(4 + #data) .. kind .. data end

-- One frame as 24-bit rows, bottom row first, each padded to four bytes: a colour that
-- turns with the frame number and a white bar that sweeps from left to right.
local function framePixels(index)
  local r = math.floor(127 + 127 * math.sin(index * 0.13))
  local g = math.floor(127 + 127 * math.sin(index * 0.07 + 2))
  local b = math.floor(127 + 127 * math.sin(index * 0.05 + 4))
  local background, bar = string.char(b, g, r), string.char(255, 255, 255)
  local barX = math.floor(index * width / frameCount)
  local row = {}
  for x = 0, width - 1 do
    row[x + 1] = (x >= barX and x < barX + 4) and bar or background
  end
  local padding = string.rep("\0", (4 - (3 * width) % 4) % 4)
  return string.rep(table.concat(row) .. padding, height)
end

local function writeClip(file)
  local frameBytes = #framePixels(0)
  local avih = int32(math.floor(1000000 / rate)) .. int32(frameBytes * rate) .. int32(0) ..
               int32(0x10) .. int32(frameCount) .. int32(0) .. int32(1) .. int32(frameBytes) ..
               int32(width) .. int32(height) .. string.rep(int32(0), 4)
  local strh = "vids" .. "DIB " .. int32(0) .. int16(0) .. int16(0) .. int32(0) .. int32(1) ..
               int32(rate) .. int32(0) .. int32(frameCount) .. int32(frameBytes) .. int32(-1) ..
               int32(0) .. int16(0) .. int16(0) .. int16(width) .. int16(height)
  local strf = int32(40) .. int32(width) .. int32(height) .. int16(1) .. int16(24) .. int32(0) ..
               int32(frameBytes) .. int32(0) .. int32(0) .. int32(0) .. int32(0)
  local header = list("hdrl", chunk("avih", avih) .. list("strl", chunk("strh", strh) .. chunk("strf", strf)))

  local frames, index = {}, {}
  local offset = 4                      -- chunk offsets count from the "movi" word
  for i = 0, frameCount - 1 do
    frames[#frames + 1] = chunk("00db", framePixels(i))
    index[#index + 1] = "00db" .. int32(0x10) .. int32(offset) .. int32(frameBytes)
    offset = offset + 8 + frameBytes
  end
  local body = "AVI " .. header .. list("movi", table.concat(frames)) .. chunk("idx1", table.concat(index))
  local out = assert(io.open(file, "wb"))
  out:write("RIFF", int32(#body), body)
  out:close()
end

writeClip("clip.avi")

function main()
  mouse.visible = false
  level.add("screen", "videopanel")
  obj.screen.pos.x, obj.screen.pos.y = 0.1, -0.1    -- fractions of the window
  obj.screen.scale.x, obj.screen.scale.y = 0.8, 0.8
  obj.screen:load(1, "file:clip.avi")
end

local playing = true

function perframe()
  if keyboard.spaceDown then
    playing = not playing
    obj.screen:autoplay(1, playing)
  end
  if keyboard.arrowLeftDown then obj.screen:fps(1, -rate) end
  if keyboard.arrowRightDown then obj.screen:fps(1, rate) end
end
