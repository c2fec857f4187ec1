-- A script that misuses the engine's tables over a few hundred frames: every bound field
-- written with odd values and read back, every function called with odd arguments (a
-- method of an object's table also with that table as self), the tables of deleted objects
-- used again and deleted twice, and finalizers that print, raise and write bound variables
-- while it all goes on. Before that, script code that the engine calls in the middle of its
-- own work deletes what the engine is working on: loadProgress during a level load, click
-- handlers, finalizers during level.add and its kin, finalizers at exit. The run must end
-- cleanly with no sanitizer report; result.txt records what each case left.

-- Tables the engine fills; the standard library's own functions are left alone. `sound` is
-- the table audio.load gives.
local roots = {"engine", "os", "keyboard", "mouse", "text", "font", "audio", "animation",
               "camera", "fog", "gl", "hardware", "hardwarehack", "image", "imageTools",
               "level", "levelManager", "mat", "material", "obj", "physics", "sceneGraph",
               "shader", "texture", "water", "sound"}
-- Functions that end the run, start the script again, launch programs or stop the frames.
local skipped = {["os.exit"] = true, ["os.execute"] = true, ["engine.reloadScript"] = true,
                 ["engine.pause"] = true}

local cyclic = {}
cyclic.self = cyclic
local proxy = newproxy(true)
local odd = {
  false, true, 0, -1, 0.5, -0.5, 1e308, -1e308, 1 / 0, -1 / 0, 0 / 0, 2 ^ 31, -2 ^ 31 - 1,
  2 ^ 53, 4294967296, "", "x", "\0x", "%s%n%d", string.rep("a", 4096), "-1", "1e308",
  {}, {1, 2, 3}, {x = 1, y = "y"}, cyclic, print, function() error("raised") end,
  coroutine.create(function() end), proxy,
}
local oddCount = #odd

local results = {}
local function note(line) results[#results + 1] = line end

-- Finalizers that print, raise, write and read bound variables, or do what `body` does.
local function finalizer(body)
  local p = newproxy(true)
  getmetatable(p).__gc = body
  return p
end

dofile("sound_file.lua")  -- writeSound(path)
dofile("table_walk.lua")  -- walkTables(roots, skipped, visit)
dofile("results.lua")

-- A w x h 24-bit BMP of one colour.
local function writeBmp(name, w, h)
  local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
  local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
  local pixels = string.rep("\0\128\255", w * h)
  local f = io.open(name, "wb")
  f:write("BM", u32(54 + #pixels), u32(0), u32(54), u32(40), u32(w), u32(h), u16(1), u16(24),
          u32(0), u32(#pixels), u32(2835), u32(2835), u32(0), u32(0), pixels)
  f:close()
end

local function triangle(mesh)
  mesh:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}},
                   {pos = {x = 0, y = 1, z = 0}}})
end

local function count(t)
  local n = 0
  for k in pairs(t) do
    if type(k) == "string" then n = n + 1 end
  end
  return n
end

local function listed(name)
  for _, n in pairs(levelManager.list() or {}) do
    if n == name then return true end
  end
  return false
end

---------------------------------------------------------------------------------------------
-- Callbacks that delete what the engine is working on.

-- An unnamed first Level shares its obj table with the next one. Its text panel table that
-- a later one of the same name replaced, kept by the script, reads nothing once that Level
-- is deleted.
local function sharedObjTable()
  level.add("twin", "textpanel")
  local kept = obj.twin
  level.add("twin", "textpanel")
  local held = obj.twin
  levelManager.new()
  level.name = "misuse"
  levelManager.delete("")
  note(string.format("shared table %s %s %s %s", tostring(kept.name), tostring(kept.align),
                     tostring(held.name), tostring(obj.twin)))
end

-- A level file of meshes, a material and a light, loaded while loadProgress deletes.
local loadedMeshes = 30
local function saveLevelFile()
  level.add("loaded_material", "material")
  for i = 1, loadedMeshes do
    level.add("loaded" .. i, "mesh")
    triangle(obj["loaded" .. i])
    obj["loaded" .. i]:material("loaded_material")
  end
  level.add("loaded_light", "pointlight")
  level.save("loaded.qzl", false)
  for i = 1, loadedMeshes do level.delete("loaded" .. i) end
  level.delete("loaded_light")
end

local function remainingLoaded()
  local n = 0
  for i = 1, loadedMeshes do
    if obj["loaded" .. i] then n = n + 1 end
  end
  return n
end

-- Every progress call deletes all the loaded objects it finds (the node the load placed
-- last among them), twice, the loaded material and an image; all of it is gone once the
-- load has ended.
local function loadDeletingObjects()
  texture.add("progress_image", 4, 4, 3)
  local calls, seenDuring = 0, 0
  function loadProgress()
    calls = calls + 1
    for name, value in pairs(obj) do
      if type(value) == "table" and name:find("^loaded") then
        seenDuring = seenDuring + 1
        level.delete(name)
        level.delete(name)
      end
    end
    material.delete("loaded_material")
    texture.delete("progress_image")
  end
  level.load("loaded.qzl")
  loadProgress = nil
  note(string.format("load deleting objects seen %s remaining %d image %s",
                     tostring(calls > 0 and seenDuring > 0), remainingLoaded(),
                     tostring(image.progress_image)))
end

-- The first progress call asks for a new Level and names and deletes the one being loaded: the
-- new Level waits until the load has ended, so the name goes to the Level being loaded, which
-- is current, and the delete finds no Level of the old name; the load ends in its Level, then
-- the new one is current.
local function loadDeletingItsLevel()
  level.name = "loading"
  local switched = false
  function loadProgress()
    if switched then return end
    switched = true
    levelManager.new()
    level.name = "after load"
    levelManager.delete("loading")
  end
  level.load("loaded.qzl")
  loadProgress = nil
  note(string.format("load deleting its level switched %s listed %s renamed %s objects %d current [%s]",
                     tostring(switched), tostring(listed("loading")), tostring(listed("after load")),
                     remainingLoaded(), level.name))
end

-- Finalizers that count the collection steps of a call and act at the chosen one.
dofile("finalizer_steps.lua")
local steps = finalizerSteps

local function deleteVictims()
  level.delete("victim")
  level.delete("victim2")
  material.delete("victim")
  texture.delete("victim")
end

-- Each call runs with a finalizer that deletes what the call works on at each of its
-- allocations in turn.
local finalizerCases = {
  {"add null", function() level.add("victim", "null") end, deleteVictims},
  {"add mesh", function() level.add("victim", "mesh") end, deleteVictims},
  {"add panel", function() level.add("victim", "panel") end, deleteVictims},
  {"add light", function() level.add("victim", "spotlight") end, deleteVictims},
  {"add instance", function() level.add("victim", "instance") end, deleteVictims},
  {"add particle", function() level.add("victim", "particle") end, deleteVictims},
  {"add material", function() level.add("victim", "material") end, deleteVictims},
  {"add image", function() texture.add("victim", 4, 4, 3) end, deleteVictims},
  {"copy", function() level.copy("source", "victim") end,
   function() level.delete("source") deleteVictims() end,
   function() level.add("source", "mesh") triangle(obj.source) end},
  {"rename", function() level.rename("victim", "victim2") end,
   function() level.rename("victim2", "victim") deleteVictims() end,
   function() level.add("victim", "mesh") end},
  {"delete", function() level.delete("victim") end, deleteVictims,
   function() level.add("victim", "mesh") end},
  {"panel load", function() obj.victim:load("pixels.bmp") end, deleteVictims,
   function() level.add("victim", "panel") end},
  {"particle load", function() obj.victim:load("pixels.bmp") end, deleteVictims,
   function() level.add("victim", "particle") end},
  {"mesh addPolygon", function() triangle(obj.victim) end, deleteVictims,
   function() level.add("victim", "mesh") end},
  {"mesh getVertex", function() return obj.victim:getVertex(1) end, deleteVictims,
   function() level.add("victim", "mesh") triangle(obj.victim) end},
  {"texture load", function() texture.load("pixels.bmp", "victim") end, deleteVictims},
  {"save", function() level.save("victim.qzl", false) end, deleteVictims,
   function() level.add("victim", "mesh") triangle(obj.victim) end},
  {"add in a deleted level", function() level.add("victim", "null") end,
   function()
     local old = level.name
     levelManager.new()
     level.name = old .. "+"
     levelManager.delete(old)
   end},
}
local lastStep = 24

local function finalizersDeleting()
  writeBmp("pixels.bmp", 16, 16)
  collectgarbage("setpause", 0)
  local notFired = {}
  for _, case in ipairs(finalizerCases) do
    local call, prepare = case[2], case[4]
    local fired = false
    for step = 1, lastStep do
      if prepare then prepare() end
      steps.arm(step, case[3])
      pcall(call)
      fired = steps.disarm() or fired
      deleteVictims()
      level.delete("source")
    end
    if not fired then notFired[#notFired + 1] = case[1] end
  end
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  collectgarbage("restart")
  -- Every case had a finalizer run inside its call.
  note("finalizers deleting not fired [" .. table.concat(notFired, ", ") .. "]")
end

-- Click handlers that delete their own panel, and that make a new Level current and delete
-- the one being drawn.
local clicks = {}
local function setUpClicks()
  for _, name in ipairs({"closer", "switcher"}) do
    level.add(name, "panel")
    local p = obj[name]
    p.pos.x, p.pos.y, p.scale.x, p.scale.y = 0, 0, 200, 200
  end
  obj.switcher.visible = false
  obj.closer.onMouseLDown = function()
    clicks[#clicks + 1] = "closer"
    level.delete("closer")
    level.add("closer", "panel")
    level.delete("closer")
  end
  obj.switcher.onMouseLDown = function()
    clicks[#clicks + 1] = "switcher"
    local old = level.name
    levelManager.new()
    level.name = "clicked"
    levelManager.delete(old)
  end
end

---------------------------------------------------------------------------------------------
-- The misuse of every table: one entry per call or per field, spread over the frames.
local work = {}
local functionCount, fieldCount = 0, 0

local function collect(name, t, k, v, depth)
  if type(v) == "function" then
    -- An object's methods are called on their own table as well.
    work[#work + 1] = {kind = "call", name = name, f = v, self = depth > 1 and t or nil}
    functionCount = functionCount + 1
  else
    work[#work + 1] = {kind = "field", name = name, t = t, k = k}
    fieldCount = fieldCount + 1
  end
end

local calls, writes, failures = 0, 0, 0

local function try(f, ...)
  local ok = pcall(f, ...)
  if not ok then failures = failures + 1 end
end

local function misuseFunction(f, self)
  try(f)
  for i = 1, oddCount do
    local v = odd[i]
    try(f, v)
    try(f, v, v)
    try(f, "x", v)
    try(f, v, 1, 1, 1)
    try(f, "x", v, v, v, v)
    calls = calls + 5
    if self then
      try(f, self, v)
      try(f, self, v, v)
      try(f, self, "x", v, 1)
      calls = calls + 3
    end
  end
  try(f, odd[1], odd[2], odd[3], odd[4], odd[5], odd[6], odd[7], odd[8], odd[9], odd[10])
  calls = calls + 2
  if self then
    try(f, self)
    calls = calls + 1
  end
end

local function misuseField(t, k)
  local original = t[k]
  for i = 1, oddCount do
    try(function()
      t[k] = odd[i]
      local _ = t[k]
    end)
    writes = writes + 1
  end
  try(function() t[k] = original end)
end

local function dropFinalizers(frame)
  finalizer(function() print("finalizer " .. frame) end)
  finalizer(function() error("finalizer raised " .. frame) end)
  finalizer(function()
    engine.title = "finalizer title " .. frame
    local _ = engine.title .. os.name .. tostring(engine.frame)
  end)
  finalizer(function() mouse.pos.x = frame end)
end

-- One object of each kind, so that their tables and methods are misused as well.
local kinds = {"mesh", "camera", "panel", "thumbnails", "videopanel", "textpanel", "spotlight",
               "pointlight", "hair", "line", "instance", "circle", "sphere", "box", "disk",
               "line2d", "point", "material", "particle", "particle2d", "null", "curve"}
-- The kinds that level.delete deletes.
local deletable = {"mesh", "panel", "spotlight", "pointlight", "instance", "particle", "null"}

local function deleteObjects()
  for _ = 1, 2 do
    for _, kind in ipairs(deletable) do level.delete("the_" .. kind) end
    material.delete("the_material")
    texture.delete("the_image")
  end
end

local function setUpMisuse()
  -- Sizes no window can take are refused; the window stays as it is.
  engine.window.size.x = 100000
  engine.window.size.y = 65535
  engine.window.apply()
  for _, kind in ipairs(kinds) do level.add("the_" .. kind, kind) end
  texture.add("the_image", 4, 4, 3)
  writeSound("the_sound.wav")
  sound = audio.load("the_sound.wav")
  -- Kept alive to the end: their finalizers delete and add while the state closes at exit.
  level.add("exit_mesh", "mesh")
  level.add("exit_material", "material")
  texture.add("exit_image", 4, 4, 3)
  atExit = {
    finalizer(function() level.delete("exit_mesh") end),
    finalizer(function() texture.delete("exit_image") end),
    finalizer(function() material.delete("exit_material") end),
    finalizer(function() level.add("exit_added", "mesh") level.delete("exit_added") end),
    finalizer(function() levelManager.new() end),
  }
  walkTables(roots, skipped, collect)
  -- The objects' tables again after the objects are deleted (twice).
  local objectEntries = {}
  for _, entry in ipairs(work) do
    if entry.name:find("^obj%.the_") or entry.name:find("^mat%.the_") or entry.name:find("^image%.the_") then
      objectEntries[#objectEntries + 1] = entry
    end
  end
  work[#work + 1] = {kind = "delete"}
  for _, entry in ipairs(objectEntries) do work[#work + 1] = entry end
end

function main()
  sharedObjTable()
  saveLevelFile()
  loadDeletingObjects()
  loadDeletingItsLevel()
  finalizersDeleting()
  setUpClicks()
end

collectgarbage("setpause", 50)

-- A small window: a few hundred frames of a full-size one are much of the run's time.
engine.window.size.x = 320
engine.window.size.y = 240

-- At least this many frames, and until every entry had its turn.
local frames = 300
local index = 1
local perFrame
local frame = 0

local function clickFrame()
  -- Frame 2 clicks the closer, frame 4 the switcher; the panels' boxes are known after a
  -- frame is drawn.
  mouse.pos.x, mouse.pos.y = 50, -50
  mouse.lDown = false
  if frame == 2 then
    mouse.lDown = true
  elseif frame == 3 then
    obj.switcher.visible = true
  elseif frame == 4 then
    mouse.lDown = true
  elseif frame == 5 then
    note(string.format("clicks %s closer %s level %s", table.concat(clicks, " "), tostring(obj.closer),
                       level.name))
    -- Not interrupted by a raising finalizer.
    collectgarbage("stop")
    setUpMisuse()
    collectgarbage("restart")
    mouse.pos.x, mouse.pos.y = -1000, 1000
  end
end

function perframe()
  frame = frame + 1
  -- A finalizer's error surfaces wherever the collector runs it: every step is protected.
  pcall(dropFinalizers, frame)
  pcall(collectgarbage, "step")
  if frame <= 5 then return clickFrame() end
  perFrame = perFrame or math.ceil(#work / (frames - 10))
  for _ = 1, perFrame do
    local entry = work[index]
    if not entry then break end
    index = index + 1
    if entry.kind == "call" then
      pcall(misuseFunction, entry.f, entry.self)
    elseif entry.kind == "field" then
      pcall(misuseField, entry.t, entry.k)
    else
      pcall(deleteObjects)
    end
  end
  if frame >= frames and index > #work then
    table.insert(results, 1, string.format("functions %d fields %d calls %d writes %d window %dx%d",
      functionCount, fieldCount, calls, writes, engine.window.size.x, engine.window.size.y))
    endWithResults("result.txt", results)
  end
end
