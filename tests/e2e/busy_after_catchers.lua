-- An error raised inside an engine call, stopped by each of Lua's catchers, leaves no engine
-- work under way: a request asked right after runs at once, in main() and in the next frame.
-- Inside loadProgress, requests wait and keep any number of arguments, asked from a coroutine
-- too; functions of objects named like the request tables ("level") never wait. results.txt
-- gets one line per case; the run ends with level.save then os.exit() after a caught error.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
dofile("bmp_file.lua")
dofile("triangle.lua")
dofile("results.lua")

local lines = {}
local function note(text) lines[#lines + 1] = text end

-- Whether a request runs at once: a delete right after an add leaves no table.
local function runsAtOnce()
  level.add("probe", "mesh")
  level.delete("probe")
  return obj.probe == nil
end

local function raise() print(nil) end  -- an engine call that raises

-- Each catcher stops an error raised inside an engine call.
local catchers = {
  {"pcall", function() pcall(print, nil) end},
  {"xpcall", function() xpcall(raise, function(e) return e end) end},
  {"coroutine.resume", function() coroutine.resume(coroutine.create(raise)) end},
  {"coroutine.wrap", function() pcall(coroutine.wrap(raise)) end},
  {"load's reader", function() load(raise) end},
  {"socket.protect", function() pcall(socket.protect(raise)) end},
  {"a finalizer", function()
    local p = newproxy(true)
    getmetatable(p).__gc = raise
    p = nil
    pcall(collectgarbage, "collect")
  end},
  {"pcall inside a coroutine", function()
    coroutine.resume(coroutine.create(function()
      pcall(print, nil)
      note("  in the coroutine: " .. tostring(runsAtOnce()))
    end))
  end},
}

-- Entries left by caught errors that are not the first and that sit at the frame of the
-- request asked next: through a helper whose pcall is a tail call, at several depths, after
-- errors caught in main(), in loadProgress and in a finalizer run inside an engine call.
local function try(f, ...) return pcall(f, ...) end
local function atDepth(depth, f, ...)
  if depth <= 1 then return f(...) end
  return (atDepth(depth - 1, f, ...))
end
local function twoErrors() try(print, nil); try(print, nil) end
-- No engine call between the errors and the request: any would drop the entries they left.
local function deleteThroughTry(name)
  try(level.delete, name)
  return obj[name] == nil
end
local spares = 0
local function sparesLevel()  -- a Level to delete, whose release collects the garbage
  spares = spares + 1
  local name = level.name
  levelManager.new()
  level.name = "spare" .. spares
  levelManager.show(name)
  return "spare" .. spares
end

local function staleEntries(where)
  local all = true
  for _, depth in ipairs({1, 2, 5}) do
    level.add("a", "mesh")
    atDepth(depth, twoErrors)
    all = all and atDepth(depth, deleteThroughTry, "a")
    -- A finalizer that catches engine errors inside the release of a Level.
    local spare = sparesLevel()
    level.add("a", "mesh")
    do
      local p = newproxy(true)
      getmetatable(p).__gc = twoErrors
    end
    atDepth(depth, levelManager.delete, spare)
    all = all and atDepth(depth, deleteThroughTry, "a")
    -- loadProgress catches them inside the load.
    level.add("a", "mesh")
    function loadProgress() twoErrors() end
    atDepth(depth, level.load, "twelve.qzl")
    loadProgress = nil
    all = all and atDepth(depth, deleteThroughTry, "a")
  end
  note(where .. ", after caught errors at the request's frame: " .. tostring(all))
  -- The Level made after two caught errors is the one renamed; the one left keeps its name.
  local left = level.name
  try(print, nil)
  try(print, nil)
  try(levelManager.new)
  level.name = "made" .. where
  local names = {}
  for _, name in pairs(levelManager.list()) do names[name] = true end
  note(where .. ", levels after two caught errors: " .. tostring(names[left]) .. " " ..
       tostring(level.name == "made" .. where))
  levelManager.show(left)
  levelManager.delete("made" .. where)
end

local frames = 0
local frames = 0

local function levelFile()
  for i = 1, 12 do
    addTriangle("m" .. i)
  end
  level.save("twelve.qzl", true)
end

function main()
  mouse.visible = false
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  camera.rot.x, camera.rot.y, camera.rot.z = 0, 0, 0
  level.name = "first"
  for _, catcher in ipairs(catchers) do
    catcher[2]()
    note(catcher[1] .. ": " .. tostring(runsAtOnce()))
  end
  -- The Level made after a caught error is the one renamed.
  load(raise)
  levelManager.new()
  level.name = "second"
  local names = levelManager.list()
  note("levels: " .. tostring(names[0]) .. " " .. tostring(names[1]))
  levelManager.show("first")

  -- Inside loadProgress: requests wait, with all their arguments, from a coroutine too; the
  -- panel and the texture named "level" are no requests.
  writeBmp("pic.bmp", 16, 8, 0, 255, 0)
  levelFile()
  texture.add("level", 4, 4, 3)
  level.add("level", "panel")
  local many = {}
  for i = 1, 2000 do many[i] = "gone" .. i end
  local seen
  function loadProgress()
    if seen then return end
    seen = true
    coroutine.wrap(function() level.delete(unpack(many)) end)()
    level.delete("m1")
    note("in loadProgress, delete waits: " .. tostring(obj.m1 ~= nil))
    obj.level:load("pic.bmp")
    note("in loadProgress, panel load at once: " .. tostring(obj.level.scale.x) .. "x" ..
         tostring(obj.level.scale.y))
    image.level:save("level.bmp")
    local f = io.open("level.bmp", "rb")
    note("in loadProgress, image save at once: " .. tostring(f ~= nil))
    if f then f:close() end
  end
  level.load("twelve.qzl")
  loadProgress = nil
  note("after the load, the delete made: " .. tostring(obj.m1 == nil))
  staleEntries("main")
  writeResults("results.txt", lines)
end

function perframe()
  frames = frames + 1
  if frames == 1 then
    -- The next frame: each catcher again, from perframe().
    local all = true
    for _, catcher in ipairs(catchers) do
      catcher[2]()
      all = all and runsAtOnce()
    end
    note("frame: " .. tostring(all))
    staleEntries("frame")
  elseif frames == 2 then
    -- A save asked after a caught error is made before os.exit() ends the run.
    note("end")
    load(raise)
    level.save("at_exit.qzl", true)
    endWithResults("results.txt", lines)
  end
end
