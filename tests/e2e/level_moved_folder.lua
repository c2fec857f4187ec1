-- A level whose textures and lightmaps are pictures of 2x2, 4x4 and 8x8 pixels in game/pics/,
-- saved in game/ with its pictures as files (level.qzl) and with them stored (embedded.qzl);
-- old.qzl is level.qzl as the writer wrote it before relative paths were worked out from
-- absolute ones (each reference's relative path is its path as stored, the textures' absolute).
-- level.qzl is loaded back in place first. The check then moves
-- game/ elsewhere and loads the three files back from another working folder (load_moved.lua).
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("moved_level_scene.lua")

local function u32at(s, at)
  local a, b, c, d = s:byte(at + 1, at + 4)
  return a + b * 256 + c * 65536 + d * 16777216
end

local function u32(n)
  return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256)
end

-- The references of the texture and lightmap blocks written anew at the end of the file with
-- the path as their relative path ('\' separators), their offsets pointed there.
local function oldStyle(source, target)
  local f = assert(io.open(source, "rb"))
  local s = f:read("*a")
  f:close()
  local offsets, tail = {}, {}
  local size = #s
  for _, block in ipairs({{260, 276}, {268, 284}}) do
    local count, table = u32at(s, block[1]), u32at(s, block[2])
    for i = 0, count - 1 do
      local at = u32at(s, table + 4 * i)
      if s:byte(at + 1) ~= 0 then
        local n = u32at(s, at + 5)
        local path = s:sub(at + 10, at + 9 + n)
        local record = s:sub(at + 1, at + 5) .. u32(n) .. path .. "\0" .. u32(n) .. path:gsub("/", "\\") .. "\0"
        offsets[#offsets + 1] = {table + 4 * i, size}
        tail[#tail + 1] = record
        size = size + #record
      end
    end
  end
  table.sort(offsets, function(a, b) return a[1] < b[1] end)
  local out, from = {}, 0
  for _, o in ipairs(offsets) do
    out[#out + 1] = s:sub(from + 1, o[1])
    out[#out + 1] = u32(o[2])
    from = o[1] + 4
  end
  out[#out + 1] = s:sub(from + 1)
  f = assert(io.open(target, "wb"))
  f:write(table.concat(out), table.concat(tail))
  f:close()
end

function main()
  mouse.visible = false
  view()
  -- The first material, which a polymesh without one of its own takes: untextured.
  level.add("plain", "material")
  for i, n in ipairs(sizes) do
    local c = colours[i]
    picture("t" .. n, n, c[1], c[2], c[3], "game/pics/t" .. n .. ".bmp")
    level.add("m" .. n, "material")
    mat["m" .. n]:addTexture("diffuse", "game/pics/t" .. n .. ".bmp")
    quad("textured" .. n, 3 * (i - 2), 1.5)
    obj["textured" .. n]:material("m" .. n)
    picture("l" .. n, n, greys[i], greys[i], greys[i], "game/pics/l" .. n .. ".bmp")
    quad("lit" .. n, 3 * (i - 2), -1.5)
    obj["lit" .. n]:lightmap("game/pics/l" .. n .. ".bmp")
  end
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then
    engine.saveFramebuffer("saved.frame.bmp")
    level.save("game/level.qzl", true)
    level.save("game/embedded.qzl", false)
    oldStyle("game/level.qzl", "game/old.qzl")
  elseif engine.frame == 4 then
    -- Loaded back where it was saved, into a Level of its own.
    level.name = "saved"
    levelManager.new()
    level.name = "loaded"
    view()
    level.load("game/level.qzl")
  elseif engine.frame == 6 then
    engine.saveFramebuffer("loaded.frame.bmp")
  elseif engine.frame == 7 then
    os.exit()
  end
end
