-- Numbers no int can hold (NaN, the infinities, +-1e30) reach every function and every bound
-- number a script can find: each function is called with them in the argument shapes the
-- bindings take (numbers alone, after one or two names, before two file names, inside a
-- vector table), and every bound number holds each of them for a frame, so that the update
-- and the draws read it. The run must end cleanly with no sanitizer report (the
-- sanitizer build halts on a float-to-int conversion that overflows); result.txt records
-- what was reached.
engine.window.size.x = 160
engine.window.size.y = 120
-- The Level's own viewport is used only without the letterbox.
engine.widescreen.on = false

local roots = {"engine", "os", "keyboard", "mouse", "text", "font", "audio", "animation",
               "camera", "fog", "gl", "hardware", "hardwarehack", "image", "imageTools",
               "level", "levelManager", "mat", "material", "obj", "physics", "sceneGraph",
               "shader", "texture", "water", "sound"}
-- Functions that end the run, start the script again, launch programs or stop the frames,
-- and those that take away the objects and the Level the other calls work on.
local skipped = {["os.exit"] = true, ["os.execute"] = true, ["engine.reloadScript"] = true,
                 ["engine.pause"] = true, ["levelManager.new"] = true, ["levelManager.delete"] = true,
                 ["levelManager.load"] = true, ["level.delete"] = true, ["level.load"] = true,
                 ["level.rename"] = true, ["material.delete"] = true, ["texture.delete"] = true}
-- Fields left as they are: the sphere's and disk's detail draw a million quads a frame at
-- their ceiling (another case covers them), and the pinned clock.
local keptFields = {u = true, v = true}

local bad = {0 / 0, 1 / 0, -1 / 0, 1e30, -1e30}

dofile("sound_file.lua")  -- writeSound(path)
dofile("table_walk.lua")  -- walkTables(roots, skipped, visit)
dofile("results.lua")

local function writeBmp(name, w, h)
  local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
  local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
  local pixels = string.rep("\0\128\255", w * h)
  local f = io.open(name, "wb")
  f:write("BM", u32(54 + #pixels), u32(0), u32(54), u32(40), u32(w), u32(h), u16(1), u16(24),
          u32(0), u32(#pixels), u32(2835), u32(2835), u32(0), u32(0), pixels)
  f:close()
end

local results = {}
local function note(line) results[#results + 1] = line end

-- The calls the bad numbers first showed in, each alone.
local function knownSites()
  for _, v in ipairs(bad) do
    pcall(hardware.validateScreenMode, v, v, v)
    pcall(imageTools.thumbnail, "pixels.bmp", "thumb.bmp", v)
    pcall(imageTools.bmpAToTga, v, v, v, "pixels.bmp", "tinted.tga")
  end
  note("known sites called")
end

-- Argument shapes: names before the numbers, 0 to 6 numbers, file names after them.
local prefixes = {{}, {"the_image"}, {"the_mesh"}, {"the_material"}, {"pixels.bmp"}}
local suffixes = {{"pixels.bmp", "out.tga"}, {"x"}}

local function vectorOf(v)
  return {x = v, y = v, z = v, w = v, r = v, g = v, b = v, a = v, u = v, v = v, v, v, v, v}
end

local function shapes(v)
  local list = {}
  local function numbers(n)
    local t = {}
    for i = 1, n do t[i] = v end
    return t
  end
  local function join(...)
    local t = {}
    for _, part in ipairs({...}) do
      for _, x in ipairs(part) do t[#t + 1] = x end
    end
    return t
  end
  for _, prefix in ipairs(prefixes) do
    for n = 1, 6 do list[#list + 1] = join(prefix, numbers(n)) end
    list[#list + 1] = join(prefix, {vectorOf(v)})
    list[#list + 1] = join(prefix, {{vectorOf(v), vectorOf(v), vectorOf(v)}})
  end
  for n = 1, 6 do list[#list + 1] = join({"pixels.bmp", "out.bmp"}, numbers(n)) end
  for _, suffix in ipairs(suffixes) do
    for n = 1, 5 do list[#list + 1] = join(numbers(n), suffix) end
  end
  return list
end

local shapesOf = {}
for i, v in ipairs(bad) do shapesOf[i] = shapes(v) end

local work = {}
local fields = {}
local functionCount = 0

local function collect(name, t, k, v, depth)
  if type(v) == "function" then
    -- An object's methods are called on their own table only: without it they refuse
    -- every call before reading a number.
    work[#work + 1] = {name = name, f = v, self = depth > 1 and t or nil}
    functionCount = functionCount + 1
  elseif type(v) == "number" and not keptFields[k] and name ~= "engine.frame" then
    fields[#fields + 1] = {name = name, t = t, k = k, original = v}
  end
end

local calls = 0
local function callWithBadNumbers(entry)
  for i = 1, #bad do
    for _, args in ipairs(shapesOf[i]) do
      if entry.self then
        pcall(entry.f, entry.self, unpack(args))
      else
        pcall(entry.f, unpack(args))
      end
      calls = calls + 1
    end
  end
end

local function setFields(value)
  for _, field in ipairs(fields) do
    pcall(function() field.t[field.k] = value end)
  end
end

local function restoreFields()
  for _, field in ipairs(fields) do
    pcall(function() field.t[field.k] = field.original end)
  end
end

local kinds = {"mesh", "camera", "panel", "thumbnails", "videopanel", "textpanel", "spotlight",
               "pointlight", "hair", "line", "instance", "circle", "sphere", "box", "disk",
               "line2d", "point", "material", "particle", "particle2d", "null", "curve"}

function main()
  writeBmp("pixels.bmp", 8, 8)
  writeSound("the_sound.wav")
  sound = audio.load("the_sound.wav")
  for _, kind in ipairs(kinds) do level.add("the_" .. kind, kind) end
  obj.the_mesh:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}},
                           {pos = {x = 0, y = 1, z = 0}}})
  texture.add("the_image", 4, 4, 3)
  knownSites()
  walkTables(roots, skipped, collect)
end

-- Frame 1 draws with the viewport far off, frame 2 with it back. Then the calls, a share a frame; then each bad number
-- held by every bound number for two frames, the last of them with the original values
-- back; then a frame more and the end.
local callFrames = 20
local index = 1
local perFrame
local fieldStep = 0

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  if frame == 1 then level.viewport.pos.x = 1e30 end
  if frame == 2 then level.viewport.pos.x = 0 end
  if frame <= 2 then return end
  if index <= #work then
    perFrame = perFrame or math.ceil(#work / callFrames)
    for _ = 1, perFrame do
      local entry = work[index]
      if not entry then break end
      index = index + 1
      callWithBadNumbers(entry)
    end
    return
  end
  fieldStep = fieldStep + 1
  local value = bad[math.ceil(fieldStep / 2)]
  if value ~= nil then
    if fieldStep % 2 == 1 then
      setFields(value)
    else
      restoreFields()
    end
    time, fps = 1, 60
    return
  end
  restoreFields()
  time, fps = 1, 60
  table.insert(results, 1, string.format("functions %d fields %d calls %d", functionCount, #fields, calls))
  endWithResults("result.txt", results)
end
