-- The first script of docs/scripting.md, word for word (run_engine copies it here as
-- first.lua), with the pointer hidden and the box held still. The case runs it twice: as it
-- is ("lit"), and with its lamp deleted at the end of main() ("unlit", when the file
-- without_lamp is there). Each run saves frame 5 and adds to result.txt what the frame shows
-- in the box's square and in the text's corner.
dofile("first.lua")
mouse.visible = false
local run = "lit"
local marker = io.open("without_lamp")
if marker then
  marker:close()
  run = "unlit"
  local built = main
  function main()
    built()
    level.delete("lamp")
  end
end

local background = {25, 25, 51}  -- fog.color 0.1, 0.1, 0.2

-- The 24-bit bottom-up BMP the frame capture writes: rows of b, g, r.
local function readBmp(name)
  local f = assert(io.open(name, "rb"))
  local data = f:read("*a")
  f:close()
  local function u32(at)
    local a, b, c, d = data:byte(at + 1, at + 4)
    return a + b * 256 + c * 65536 + d * 16777216
  end
  local offset, width, height = u32(10), u32(18), u32(22)
  local stride = math.floor((width * 3 + 3) / 4) * 4
  return function(x, y)  -- y from the top
    local at = offset + (height - 1 - y) * stride + x * 3
    local b, g, r = data:byte(at + 1, at + 3)
    return r, g, b
  end
end

-- Over a box of the window: the pixels unlike the background, their mean brightness, and
-- how many of them are bright (r above 120) and dark (r below 60) squares of the chequer.
local function measure(pixel, x0, y0, x1, y1)
  local count, sum, bright, dark = 0, 0, 0, 0
  for y = y0, y1, 2 do
    for x = x0, x1, 2 do
      local r, g, b = pixel(x, y)
      if math.abs(r - background[1]) + math.abs(g - background[2]) + math.abs(b - background[3]) > 12 then
        count = count + 1
        sum = sum + r + g + b
        if r > 120 then bright = bright + 1 elseif r < 60 then dark = dark + 1 end
      end
    end
  end
  return count, count > 0 and sum / count or 0, bright, dark
end

function perframe()
  if engine.frame == 5 then
    engine.saveFramebuffer(run .. ".bmp")
  elseif engine.frame == 7 then
    local out = io.open("result.txt", "a")
    local pixel = readBmp(run .. ".bmp")
    local count, mean, bright, dark = measure(pixel, 312, 184, 712, 584)
    out:write(string.format("%s box %d mean %d bright %d dark %d\n", run, count, mean, bright, dark))
    local white = 0
    for y = 10, 70 do
      for x = 10, 200 do
        local r, g, b = pixel(x, y)
        if r > 200 and g > 200 and b > 200 then white = white + 1 end
      end
    end
    out:write(string.format("%s text white %d\n", run, white))
    out:close()
    os.exit()
  end
end
