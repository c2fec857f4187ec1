-- Script code that runs inside the engine's calls does, at random, what may free, move or
-- rewrite what those calls work on: finalizers at allocations, a debug hook on calls,
-- returns and counts, loadProgress, the picking function of a level file's polymeshes and
-- panel click handlers delete, rename, add and copy objects, set materials, make, show and
-- delete Levels, load files, and set the locals of every frame they can reach (the engine's
-- C frames among them). Meanwhile each frame loads a whole level file, a cut one and an OBJ
-- file, copies polymeshes, sets materials, and picks and clicks. chaos.check runs it once a
-- seed, each run in a folder of its own through a script that sets the seed:
--
--   chaosSeed = <n>  dofile("chaos.lua")
--
-- Each run must end by itself, every actor having acted, without a sanitizer report.
-- chaos.files/picking.qzl (the unit test LevelFileBuilder.TheChaosRunsLevelFileIsTheBuilders
-- makes it) holds the polymeshes "pick" (a quad at z = -4 facing the camera) and "wall"
-- (behind it, collision geometry), both naming the picking function onPick, the material "pm"
-- with a stored 4 x 4 texture, the light "lamp" and the null "pivot".
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
engine.loadProgressive = true
engine.glow.on = false
engine.logDroppedFrames = false

local seed = chaosSeed
local frames = chaosFrames or 40
math.randomseed(seed)
local rnd = math.random

local meshNames = {"m1", "m2", "m3", "pick", "wall", "big", "o1"}
local materialNames = {"c1", "c2", "pm", "objmat"}
local panelNames = {"p1", "p2", "t1"}
local otherNames = {"lamp", "pivot", "x1", "x2"}
local kinds = {"mesh", "material", "panel", "textpanel", "pointlight", "spotlight", "null", "instance",
               "particle", "hair", "curve", "line", "box", "sphere", "thumbnails", "particle2d", "line2d",
               "circle", "camera"}
local files = {"whole.qzl", "cut.qzl", "mesh.obj", "picking.qzl"}

local function pickOne(list) return list[rnd(#list)] end
local function anyName()
  local r = rnd(4)
  if r == 1 then return pickOne(meshNames) end
  if r == 2 then return pickOne(materialNames) end
  if r == 3 then return pickOne(panelNames) end
  return pickOne(otherNames)
end

local function corner(x, y, z) return {pos = {x = x, y = y, z = z}, normal = {x = 0, y = 0, z = 1},
                                       uv = {x = x, y = y}} end
local function addTriangle(name, z)
  local o = obj[name]
  if type(o) == "table" and type(o.addPolygon) == "function" then
    o:addPolygon({corner(-1, -1, z), corner(1, -1, z), corner(0, 1, z)})
  end
end

-- Values a local is set to. (A table the engine glues, set as the metatable a glue is making,
-- makes chains of handlers whose every read costs as much as all the chain: not a fault, only
-- a slow run.)
local values = {function() return nil end, function() return rnd(1000) end, function() return "name" end,
                function() return {} end, function() return print end, function() return true end,
                function() return coroutine.create(print) end}

local thisFile

-- Sets the locals of every level the stack holds but this file's own: the C functions'
-- (the engine's and the library's), the engine's glue and the lost tail calls.
local function setLocals()
  for level = -2, 40 do
    local info = debug.getinfo(level, "S")
    if level > 0 and not info then break end
    if not info or info.source ~= thisFile then
      for i = 1, 8 do
        if rnd(3) == 1 then
          -- Through pcall, whose frame is one more level.
          local ok = pcall(debug.setlocal, level > 0 and level + 1 or level, i, values[rnd(#values)]())
          if not ok then break end
        end
      end
    end
  end
  -- The library leaves the upvalues of C functions alone.
  for _, f in ipairs({level.add, next, pairs, rawset, setmetatable, debug.setlocal, coroutine.wrap(print)}) do
    debug.setupvalue(f, 1, 5)
  end
end

local counts = {finalizer = 0, hook = 0, progress = 0, pick = 0, click = 0}

local function levelNames()
  local names = {}
  local list = levelManager.list()
  if type(list) == "table" then
    for _, n in pairs(list) do names[#names + 1] = n end
  end
  return names
end

local switches, nestedLoads, levelCount = 0, 0, 0

local actions = {
  function() level.delete(anyName()) end,
  function() level.rename(pickOne(meshNames), pickOne(meshNames)) end,
  function() local name = pickOne(meshNames) level.add(name, "mesh") addTriangle(name, -3) end,
  function() level.add(anyName(), pickOne(kinds)) end,
  function() level.copy(pickOne(meshNames), pickOne(meshNames)) end,
  -- Each Level made or shown binds tables, whose finalizers may ask for more: one a frame.
  function()
    if switches < 1 then
      switches = switches + 1
      levelManager.new()
      -- The new Level, or, while the new one waits for the engine's work, the current one.
      levelCount = levelCount + 1
      level.name = "L" .. levelCount
    end
  end,
  function() if switches < 1 then switches = switches + 1 levelManager.show(pickOne(levelNames())) end end,
  function() levelManager.delete(pickOne(levelNames())) end,
  function() local o = obj[pickOne(meshNames)] if o then o:material(pickOne(materialNames)) end end,
  function() material.delete(pickOne(materialNames)) end,
  function() level.add(pickOne(materialNames), "material") end,
  setLocals,
  setLocals,
  -- A load calls the create function of every polymesh of the Level, which may load again:
  -- one such load a frame.
  function() if nestedLoads < 1 then nestedLoads = nestedLoads + 1 level.load(pickOne(files)) end end,
  function() collectgarbage("step") end,
}

local acting = false
local function act(actor)
  if acting then return end
  acting = true
  counts[actor] = counts[actor] + 1
  pcall(actions[rnd(#actions)])
  acting = false
end

-- Finalizers that act and make their successor.
local function arm()
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    if rnd(3) == 1 then act("finalizer") end
    arm()
  end
end

local function hook()
  if rnd(40) == 1 then act("hook") end
end

function loadProgress()
  if rnd(2) == 1 then act("progress") end
end

function onPick()
  act("pick")
end

local function clicked() act("click") end

local function buildScene()
  level.add("c1", "material")
  level.add("c2", "material")
  for i = 1, 3 do
    local name = "m" .. i
    if not obj[name] then level.add(name, "mesh") end
    for k = 1, 4 do addTriangle(name, -3 - k) end
    pcall(function() obj[name]:material(i % 2 == 0 and "c1" or "c2") end)
  end
  for _, name in ipairs(panelNames) do
    if not obj[name] then level.add(name, name == "t1" and "textpanel" or "panel") end
    local p = obj[name]
    -- A finalizer may have taken the name for another kind first, or delete the panel
    -- between any two of these steps.
    pcall(function()
      p.pos.x, p.pos.y, p.scale.x, p.scale.y = 0, 0, 100, 100
      if name == "t1" and p.text then p:text("chaos") end
      p.onMouseLDown = clicked
      p.onMouseLUp = clicked
    end)
  end
end

local function writeFile(name, text)
  local f = io.open(name, "wb")
  f:write(text)
  f:close()
end

function main()
  thisFile = debug.getinfo(1, "S").source
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  -- The fixtures, before any chaos: a level file written by the engine, the same cut short,
  -- an OBJ file.
  level.load("picking.qzl")
  buildScene()
  level.add("big", "mesh")
  for k = 1, 60 do addTriangle("big", -10 - k * 0.01) end
  level.save("whole.qzl", false)
  local f = io.open("whole.qzl", "rb")
  local whole = f:read("*a")
  f:close()
  writeFile("cut.qzl", string.sub(whole, 1, math.floor(#whole * 0.6)))
  local objText = {"mtllib none.mtl", "o o1", "usemtl objmat"}
  for i = 1, 20 do
    objText[#objText + 1] = string.format("v %d 0 -5\nv %d 1 -5\nv %d 0 -6", i, i, i)
    objText[#objText + 1] = string.format("f %d %d %d", 3 * i - 2, 3 * i - 1, 3 * i)
  end
  writeFile("mesh.obj", table.concat(objText, "\n") .. "\n")

  collectgarbage("setpause", 20)
  collectgarbage("setstepmul", 400)
  for _ = 1, 24 do arm() end
  debug.sethook(hook, "cr", 97)
end

local frame = 0
-- Engine calls that run the actors in their middle.
local calls = {
  function() level.load(pickOne(files)) end,
  function() level.copy(pickOne(meshNames), pickOne(meshNames)) end,
  function() local o = obj[pickOne(meshNames)] if o then o:material(pickOne(materialNames)) end end,
  function() level.add(anyName(), pickOne(kinds)) end,
}

-- Another Level, now and then: a panel takes clicks from the frame after it was first drawn.
local function switchLevel()
  if rnd(2) == 1 then
    levelManager.new()
    levelCount = levelCount + 1
    level.name = "L" .. levelCount
  else
    levelManager.show(pickOne(levelNames()))
  end
end

function perframe()
  time, fps = 1, 60
  frame = frame + 1
  switches, nestedLoads = 0, 0
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  camera.rot.x, camera.rot.y, camera.rot.z = 0, 0, 0
  if level.name == "" then
    levelCount = levelCount + 1
    level.name = "L" .. levelCount
  end
  -- No more Levels than a few.
  local names = levelNames()
  if #names > 5 then
    for i = 1, #names - 5 do pcall(levelManager.delete, names[i]) end
  end
  pcall(buildScene)
  for _ = 1, 2 do pcall(calls[rnd(#calls)]) end
  if rnd(4) == 1 then pcall(switchLevel) end
  -- A pick at the middle of the window and a click on the panels in this frame.
  engine.picker.on = true
  engine.picker.draw = "nonstatic"
  engine.picker.pos.x, engine.picker.pos.y = 160, -120
  mouse.pos.x, mouse.pos.y = 50, -50
  mouse.lDown, mouse.lUp = true, rnd(2) == 1
  if frame >= frames then
    debug.sethook()
    local out = io.open("result.txt", "w")
    out:write(string.format("seed %d frames %d finalizer %d hook %d progress %d pick %d click %d\n", seed, frame,
                            counts.finalizer, counts.hook, counts.progress, counts.pick, counts.click))
    out:close()
    os.exit()
  end
end
