-- levelManager.new and levelManager.show asked for by script code that runs in the middle of
-- engine work: finalizers while the engine binds a Level's tables (200 levelManager.new calls,
-- then 100 levelManager.show calls), and loadProgress during level.load. Each request waits
-- until the work is done, and runs, in the order asked, as the outermost engine call returns
-- or before the next frame: the load fills the Level it began in, and the Level asked for
-- last is current when level.load returns. results.txt gets what main() saw right after each call and what
-- frame 1 sees.
engine.window.size.x = 320
engine.window.size.y = 240
dofile("results.lua")

local lines = {}
local function note(text) lines[#lines + 1] = text end

local function count(t)
  local n = 0
  for _ in pairs(t or {}) do n = n + 1 end
  return n
end

local asked, limit = 0, 0
local function arm(action)
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    if asked < limit then
      asked = asked + 1
      action()
    end
    if asked < limit then arm(action) end
  end
end

-- Finalizers at every allocation of the next calls, each asking once for `action`, `n` in all.
local function armAll(n, action)
  asked, limit = 0, n
  for _ = 1, 50 do arm(action) end
end

-- Enough objects for loadProgress to be called a few times.
local function save()
  for _, name in ipairs({"m", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11"}) do
    level.add(name, "mesh")
    obj[name]:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}},
                          {pos = {x = 0, y = 1, z = 0}}})
  end
  level.add("bulb", "pointlight")
  level.save("level.qzl", false)
end

function main()
  mouse.visible = false
  camera.freeze = true
  level.name = "saver"
  save()
  levelManager.new()
  level.name = "first"

  collectgarbage("setpause", 1)
  collectgarbage("setstepmul", 1000)
  collectgarbage()
  armAll(200, function() levelManager.new() end)
  for i = 1, 200 do
    levelManager.new()
    level.name = "made" .. i
  end
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  collectgarbage()
  -- Some ran at once (a finalizer between the calls), the others wait.
  note(string.format("after the loop: finalizers asked %d", asked))

  -- Finalizers that show the first Level while others are shown.
  collectgarbage("setpause", 1)
  collectgarbage("setstepmul", 1000)
  collectgarbage()
  armAll(100, function() levelManager.show("first") end)
  for i = 1, 100 do levelManager.show("made" .. (i % 200 + 1)) end
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  collectgarbage()
  note(string.format("after the shows: finalizers asked %d", asked))

  -- loadProgress asks for a new Level, then for the first one: the load fills the Level it
  -- began in, and, the requests of the finalizers above run first, the first Level is
  -- current when it returns.
  levelManager.show("made200")
  engine.loadProgressive = true
  local progress = 0
  function loadProgress()
    progress = progress + 1
    if progress == 1 then levelManager.new() end
    if progress == 2 then levelManager.show("first") end
  end
  level.load("level.qzl")
  loadProgress = nil
  note(string.format("after the load: current %s, mesh %s, bulb %s, loadProgress called %s", level.name,
                     type(obj.m), type(obj.bulb), progress >= 2 and "twice or more" or tostring(progress)))
  levelManager.show("made200")
  note(string.format("made200 holds: mesh %s, bulb %s", type(obj.m), type(obj.bulb)))
  levelManager.show("first")
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 1 then
    -- "saver", "first", the loop's, the finalizers' and loadProgress's Levels.
    note(string.format("frame 1: %d levels, current %s", count(levelManager.list()), level.name))
    endWithResults("results.txt", lines)
  end
end
