-- Script code that runs inside the engine's calls does, at random, what may free, move or
-- rewrite what those calls work on. The actors:
--   finalizer  finalizers at allocations;
--   hook       a debug hook on calls, returns, lines and counts of 1 to 50 instructions,
--              which also forces full collections;
--   progress   loadProgress (which also saves the Level in the middle of its load);
--   pick       the picking function of a level file's polymeshes (its "create" calls too);
--   click      panel click handlers;
--   coroutine  coroutines resumed from finalizers, which call the engine themselves;
--   meta       metamethods of the arguments handed to engine calls (__index, __newindex,
--              __tostring, __eq, __lt, __le, __concat, __len, __call and the __next of tables
--              the engine lists), and of the obj, mat, image and font tables the engine fills;
--              the engine's code reaches __next (its listings), __index, __tostring and
--              __concat (its helper texts) and __index and __newindex (its stores and reads
--              through those tables); no engine call compares or measures a value of a script;
--   global     script functions put in the place of the globals the engine's glue and its
--              helper texts call (getmetatable, setmetatable, rawget, rawnext, next, pairs,
--              type, getfenv, tostring), answering as the library would, with nothing or
--              with an error.
-- They delete, rename, add and copy objects, set materials, make, show and delete Levels,
-- load and save level files, load panels' pictures, fonts, text, sounds, video and textures,
-- and set the locals of every frame they can reach (the engine's C frames among them); in the
-- middle of one of these calls, half the time they make another of its family. Meanwhile
-- each frame makes the same calls, loads a whole level file, a cut one and an OBJ file, and
-- picks and clicks.
-- Besides, every function of the engine's tables, found in main() by walking them
-- (table_walk.lua; walked.txt lists them), is called with odd and valid arguments by each
-- actor and by the frames, and the actors wrap engine calls that raise in each catcher a
-- script has; main() and the frames check that the engine is not left busy once a catcher
-- returns (catchers.txt). chaos.check runs it once a seed, each run in a folder of its own
-- through a script that sets the seed:
--
--   chaosSeed = <n>  dofile("chaos.lua")
--
-- With chaosExit set to an actor's name, that actor calls os.exit() from where it runs, at
-- its first act from a frame the seed picks among main() and the first seven, instead of
-- acting: the run ends there. With chaosTrace set to a file
-- (chaosTrace = io.open("trace.txt", "w")), each act writes its frame, actor and action there.
--
-- Each run must end by itself, every actor having acted and called every engine function,
-- every catcher having left the engine idle, without a sanitizer report. A seed
-- does the same again (chaos.check says where): the random numbers are this file's own, not
-- the C library's.
-- chaos.files/picking.qzl (the unit test LevelFileBuilder.TheChaosRunsLevelFileIsTheBuilders
-- makes it) holds the polymeshes "pick" (a quad at z = -4 facing the camera) and "wall"
-- (behind it, collision geometry), both naming the picking function onPick, the material "pm"
-- with a stored 4 x 4 texture, the light "lamp" and the null "pivot". The check puts a font
-- file beside it as font.qzf, and bmp_file.lua, sound_file.lua, finalizer_steps.lua and
-- table_walk.lua; main() writes the picture, the sound and the video clip.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
engine.loadProgressive = true
engine.glow.on = false
engine.logDroppedFrames = false

-- The library functions this file calls, kept before the global actor replaces any.
local pcall, error, ipairs, rawget, rawset, select = pcall, error, ipairs, rawget, rawset, select
local setmetatable, getmetatable, type, tostring = setmetatable, getmetatable, type, tostring
local rawnext = rawnext  -- the library's next, which the helper texts keep
local create, resume, status, yield = coroutine.create, coroutine.resume, coroutine.status, coroutine.yield
local collect, print, unpack = collectgarbage, print, unpack
local G = getfenv(0)

-- The globals that are no engine's: Lua's own library (its next and pairs are the engine's
-- library plumbing), the socket library's and this file's own.
local notEngineGlobals = {}
for name in ([[_G _VERSION assert collectgarbage coroutine debug error gcinfo getfenv getmetatable io
  ipairs load loadfile loadstring module newproxy next package pairs pcall rawequal rawget rawset
  require select setfenv setmetatable string table tonumber tostring type unpack xpcall
  socket http ftp ltn12 mime
  main perframe loadProgress onPick writeBmp writeSound finalizerSteps walkTables sound]]):gmatch("%S+") do
  notEngineGlobals[name] = true
end

local seed = chaosSeed
local frames = chaosFrames or 40
local exitActor = chaosExit

-- The minimal standard generator: every product stays below 2^53, so it is exact.
local randomState = seed % 2147483646 + 1
local function rnd(n)
  randomState = randomState * 16807 % 2147483647
  return randomState % n + 1
end

local meshNames = {"m1", "m2", "m3", "pick", "wall", "big", "o1"}
local materialNames = {"c1", "c2", "pm", "objmat"}
local panelNames = {"p1", "p2", "t1"}
local otherNames = {"lamp", "pivot", "x1", "x2", "v1", "th1"}
local imageNames = {"i1", "i2", "tex", "pm"}
local fontNames = {"f1", "f2"}
local kinds = {"mesh", "material", "panel", "textpanel", "pointlight", "spotlight", "null", "instance",
               "particle", "hair", "curve", "line", "box", "sphere", "thumbnails", "particle2d", "line2d",
               "circle", "camera", "videopanel"}
local files = {"whole.qzl", "cut.qzl", "mesh.obj", "picking.qzl", "saved.qzl"}
local pictures = {"tex.bmp", "missing.bmp", "cut.qzl"}
local videoSources = {"file:clip.avi", "picture:tex.bmp", "", "file:missing.avi"}
local textureTypes = {"diffuse", "layer1", "mask1", "bump", "specular"}

local function pickOne(list) return list[rnd(#list)] end
local function anyName()
  local r = rnd(4)
  if r == 1 then return pickOne(meshNames) end
  if r == 2 then return pickOne(materialNames) end
  if r == 3 then return pickOne(panelNames) end
  return pickOne(otherNames)
end

-- The table of an object of the current Level, or nil.
local function objectTable(name)
  local t = obj[name]
  if type(t) == "table" then return t end
end

local function call(t, method, ...)
  if t and type(t[method]) == "function" then return t[method](t, ...) end
end

local function corner(x, y, z) return {pos = {x = x, y = y, z = z}, normal = {x = 0, y = 0, z = 1},
                                       uv = {x = x, y = y}} end
local function addTriangle(name, z)
  call(objectTable(name), "addPolygon", {corner(-1, -1, z), corner(1, -1, z), corner(0, 1, z)})
end

local counts = {finalizer = 0, hook = 0, progress = 0, pick = 0, click = 0, coroutine = 0, meta = 0, global = 0}
local actorNames = {"finalizer", "hook", "progress", "pick", "click", "coroutine", "meta", "global"}
local frame = 0

-- The engine functions the walk found, how many of them were called, the actors that called
-- them all; each catcher's checks (see catchers below).
local walked, calledCount, swept = {}, 0, {}
local catcherNames = {"pcall", "xpcall", "coroutine.resume", "coroutine.wrap", "load", "finalizer",
                      "waiting-request", "stack-overflow", "socket.protect"}
local catcherResults = {}
for _, name in ipairs(catcherNames) do catcherResults[name] = {tried = 0, busy = 0, missed = 0} end

local function writeResult(text)
  local out = io.open("result.txt", "w")
  out:write(string.format("seed %d frames %d", seed, frame))
  for _, actor in ipairs(actorNames) do out:write(string.format(" %s %d", actor, counts[actor])) end
  out:write(string.format(" functions %d called %d swept %s", #walked, calledCount,
                          #swept > 0 and table.concat(swept, ",") or "-"))
  out:write(text, "\n")
  out:close()
  out = io.open("catchers.txt", "w")
  for _, name in ipairs(catcherNames) do
    local r = catcherResults[name]
    out:write(string.format("%s tried %d busy %d missed %d\n", name, r.tried, r.busy, r.missed))
  end
  out:close()
end

-- The exit actor ends the run at its first act from this frame on (0: main()). The first
-- numbers of seeds eight apart agree in their last three bits: a few are let go first.
if exitActor then for _ = 1, 3 do rnd(2) end end
local exitFrame = exitActor and rnd(8) - 1

local acting = false
-- Set while main() or perframe() checks a catcher: no actor acts.
local quiet = false
local act

-- Arguments with metamethods: each metamethod acts, then answers as the table would. Half are
-- empty stand-ins that answer every read, store and listing from the table they stand for;
-- the others hold their entries themselves and are listed through __next. (No table here
-- holds more than one table as a key: where such keys land depends on their addresses, and
-- so would when a collection step comes.)
local metaMethods = {
  __index = function() act("meta") end,
  __newindex = function(t, k, v) act("meta") rawset(t, k, v) end,
  __next = function(t, k) act("meta") return rawnext(t, k) end,
  __tostring = function() act("meta") return "meta" end,
  __eq = function() act("meta") return rnd(2) == 1 end,
  __lt = function() act("meta") return rnd(2) == 1 end,
  __le = function() act("meta") return rnd(2) == 1 end,
  __concat = function() act("meta") return "meta" end,
  __len = function() act("meta") return 3 end,
  __call = function() act("meta") end,
  __unm = function() act("meta") return 0 end,
}
local metaNames = {"__index", "__newindex", "__next", "__tostring", "__eq", "__lt", "__le", "__concat", "__len",
                   "__call", "__unm"}
local function meta(t)
  if rnd(2) == 1 then return setmetatable(t, metaMethods) end
  local standIn = {}
  for _, name in ipairs(metaNames) do standIn[name] = metaMethods[name] end
  standIn.__index = function(_, k) act("meta") return t[k] end
  standIn.__newindex = function(_, k, v) act("meta") t[k] = v end
  standIn.__next = function(_, k) act("meta") return rawnext(t, k) end
  return setmetatable({}, standIn)
end
local function metaCorner(x, y, z)
  return meta({pos = meta({x = x, y = y, z = z}), normal = {x = 0, y = 0, z = 1}, uv = meta({x = x, y = y})})
end

-- Coroutines that act, call the engine and yield; finalizers resume them.
local coroutines = {}
local engineCalls

local function coroutineBody()
  while true do
    act("coroutine")
    pcall(engineCalls[rnd(#engineCalls)])
    yield()
  end
end

local function resumeOne()
  local i = rnd(4)
  local co = coroutines[i]
  if not co or status(co) == "dead" then
    co = create(coroutineBody)
    coroutines[i] = co
  end
  if status(co) == "suspended" then resume(co) end
end

-- The globals the glue and the helper texts reach, and the stand-ins the global actor puts
-- in their place.
local glueGlobals = {"getmetatable", "setmetatable", "rawget", "rawnext", "next", "pairs", "type", "getfenv",
                     "tostring"}
local originals = {}
for _, name in ipairs(glueGlobals) do originals[name] = G[name] end

local function replaceGlobals()
  for _, name in ipairs(glueGlobals) do
    local original = originals[name]
    local r = rnd(6)
    if r <= 2 then
      G[name] = original
    elseif r <= 4 then
      G[name] = function(...) act("global") return original(...) end
    elseif r == 5 then
      G[name] = function() act("global") end
    else
      G[name] = function() act("global") error("replaced " .. name) end
    end
  end
end

local function restoreGlobals()
  for _, name in ipairs(glueGlobals) do G[name] = originals[name] end
end

-- Tables the engine fills with lua_settable and reads with lua_gettable: a metatable of
-- metamethods that act, then do what the raw access would.
local function watchContainers()
  for _, name in ipairs({"obj", "mat", "image", "font"}) do
    local t = rawget(G, name)
    if type(t) == "table" and getmetatable(t) == nil then
      setmetatable(t, {__index = function(_, k) act("meta") return nil end,
                       __newindex = function(c, k, v) act("meta") rawset(c, k, v) end})
    end
  end
end

-- Values a local is set to. (A table the engine glues, set as the metatable a glue is making,
-- makes chains of handlers whose every read costs as much as all the chain: not a fault, only
-- a slow run.)
local values = {function() return nil end, function() return rnd(1000) end, function() return "name" end,
                function() return {} end, function() return print end, function() return true end,
                function() return create(print) end, function() return meta({}) end,
                function() return coroutines[rnd(4)] end}

local thisFile

-- Sets the locals of every level the stack holds but this file's own: the C functions'
-- (the engine's and the library's), the engine's glue and the lost tail calls; then those of
-- a suspended coroutine.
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
  local co = coroutines[rnd(4)]
  if co and status(co) == "suspended" then
    for level = 0, 3 do pcall(debug.setlocal, co, level, rnd(4), values[rnd(#values)]()) end
  end
  -- The library leaves the upvalues of C functions alone.
  for _, f in ipairs({level.add, originals.next, originals.pairs, rawset, setmetatable, debug.setlocal, coroutine.wrap(print)}) do
    debug.setupvalue(f, 1, 5)
  end
end

local function levelNames()
  local names = {}
  local list = levelManager.list()
  if type(list) == "table" then
    for _, n in rawnext, list do names[#names + 1] = n end
  end
  return names
end

local switches, nestedLoads, levelCount = 0, 0, 0
local sounds = {}

-- Calls that read or write files, or make GL objects: a few a frame besides the frame's own.
local heavyLeft = 0
local function heavy(f)
  return function(...)
    if heavyLeft > 0 then
      heavyLeft = heavyLeft - 1
      return f(...)
    end
  end
end

local saveLevel = heavy(function() level.save("saved.qzl", rnd(2) == 1) end)

-- The engine calls both the frame and the actors make, by family.
local families = {}
families.level = {
  heavy(function() level.load(pickOne(files)) end),
  function() level.copy(pickOne(meshNames), pickOne(meshNames)) end,
  function() call(objectTable(pickOne(meshNames)), "material", pickOne(materialNames)) end,
  function() level.add(anyName(), pickOne(kinds)) end,
  saveLevel,
}
families.panel = {
  heavy(function() call(objectTable(pickOne(panelNames)), "load", pickOne(pictures)) end),
  heavy(function() call(objectTable(pickOne(panelNames)), "loadMouseover", pickOne(pictures)) end),
  function()
    local p = objectTable(pickOne(panelNames))
    if rnd(2) == 1 then call(p, "scissor", 0, 0, rnd(100), rnd(100)) else call(p, "scissorOff") end
    call(p, rnd(2) == 1 and "enableMouseover" or "disableMouseover")
  end,
  function() level.delete(pickOne(panelNames)) end,
}
families.text = {
  heavy(function() text.loadFont(pickOne(fontNames), rnd(4) == 1 and "missing.qzf" or "font.qzf") end),
  function() text.defaultFont(pickOne(fontNames)) end,
  function()
    local f, words = pickOne(fontNames), string.rep("chaos\n", rnd(3))
    text.getSize(f, words)
    text.getSizeSmart(f, words)
    text.getDisplacement(f, words)
  end,
  function() call(objectTable("t1"), "text", "frame " .. frame) end,
  function() call(objectTable("t1"), "font", pickOne(fontNames)) end,
}
families.sound = {
  heavy(function()
    local s = audio.load(rnd(4) == 1 and "missing.wav" or "sound.wav")
    if type(s) == "table" then sounds[rnd(4)] = s end
  end),
  function()
    local s = sounds[rnd(4)]
    if s then
      local r = rnd(6)
      if r == 1 then call(s, "play") elseif r == 2 then call(s, "stop") elseif r == 3 then call(s, "volume", 0.5)
      elseif r == 4 then call(s, "pos", 1, 2, 3) elseif r == 5 then call(s, "fade", 0.1) else call(s, "offset") end
    end
  end,
  function() sounds[rnd(4)] = nil collect("step") end,
}
families.video = {
  heavy(function() call(objectTable("v1"), "load", rnd(2), pickOne(videoSources)) end),
  function()
    local v = objectTable("v1")
    local r = rnd(3)
    if r == 1 then call(v, "autoplay", 1, rnd(2) == 1) elseif r == 2 then call(v, "frame", 1, rnd(4) - 1)
    else call(v, "fps", 1, rnd(50) - 25) end
  end,
  function() if not objectTable("v1") then level.add("v1", "videopanel") end end,
}
families.texture = {
  heavy(function() call(mat[pickOne(materialNames)], "addTexture", pickOne(textureTypes), pickOne(pictures)) end),
  function() call(mat[pickOne(materialNames)], "deleteTexture", pickOne(textureTypes)) end,
  function() material.delete(pickOne(materialNames)) end,
  function() material.add(pickOne(materialNames)) end,
  function() texture.add(pickOne(imageNames), rnd(8), rnd(8), rnd(4)) end,
  heavy(function() texture.load("tex.bmp", pickOne(imageNames)) end),
  function() texture.delete(pickOne(imageNames)) end,
  function()
    local i = image[pickOne(imageNames)]
    if type(i) == "table" then
      call(i, "setValue", 0, 0, 1, 0, 0)
      call(i, "getValue", 0, 0)
      if rnd(4) == 1 then call(i, "save", "image.bmp") end
    end
  end,
  heavy(function()
    local m = objectTable(pickOne(meshNames))
    if rnd(2) == 1 then call(m, "lightmap", pickOne(pictures)) else call(m, "deleteLightmap") end
  end),
}
-- Arguments with metamethods.
families.meta = {
  function() level.add(meta({name = anyName(), type = pickOne(kinds)})) end,
  function()
    local m = objectTable(pickOne(meshNames))
    call(m, "addPolygon", meta({metaCorner(-1, -1, -5), metaCorner(1, -1, -5), metaCorner(0, 1, -5)}))
  end,
  function() call(objectTable(pickOne(meshNames)), "setVertex", 1, meta({pos = meta({x = 0, y = 0, z = -5})})) end,
  -- A method handed a table of its own whose name is read through the metamethods.
  function()
    local m = objectTable("m1")
    if m and type(m.addPolygon) == "function" then
      m.addPolygon(meta({name = pickOne(meshNames)}), {corner(-1, -1, -6), corner(1, -1, -6), corner(0, 1, -6)})
    end
  end,
  function() call(objectTable(pickOne(panelNames)), "scissor", meta({}), 0, 1, 1) end,
  function() physics.trace(meta({x = 0, y = 0, z = 0}), meta({x = 0, y = 0, z = -1}), meta({x = 1, y = 1, z = 1})) end,
  function() math.add(meta({x = 1, y = 2, z = 3}), meta({x = 1, y = 2, z = 3})) math.normalize(meta({x = 1, y = 2})) end,
  function() returnSerialize(meta({meta({}), one = meta({1, 2}), key = true})) serialize(meta({[meta({})] = 1})) end,
}

-- The family whose call runs now: an actor in its middle picks from it half the time, so
-- that it works on what the call works on.
local family
local function inFamily(list, f)
  return function()
    local outer = family
    family = list
    local ok, message = pcall(f)
    family = outer
    if not ok then error(message, 0) end
  end
end
engineCalls = {}
for _, name in ipairs({"level", "panel", "text", "sound", "video", "texture", "meta"}) do
  local list = families[name]
  for _, f in ipairs(list) do engineCalls[#engineCalls + 1] = inFamily(list, f) end
end

-- The calls every frame made before the others came.
local frameCalls = {
  inFamily(families.level, function() level.load(pickOne(files)) end),
  engineCalls[2],
  engineCalls[3],
  engineCalls[4],
}

local caughtByActors
local actions = {
  function() level.delete(anyName()) end,
  function() level.rename(pickOne(meshNames), pickOne(meshNames)) end,
  function() local name = pickOne(meshNames) level.add(name, "mesh") addTriangle(name, -3) end,
  function() level.add(anyName(), pickOne(kinds)) end,
  function() level.copy(pickOne(meshNames), pickOne(meshNames)) end,
  -- Each Level made or shown binds tables, whose finalizers may ask for more: one a frame,
  -- every third frame.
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
  function() call(objectTable(pickOne(meshNames)), "material", pickOne(materialNames)) end,
  function() material.delete(pickOne(materialNames)) end,
  function() level.add(pickOne(materialNames), "material") end,
  setLocals,
  setLocals,
  -- A load calls the create function of every polymesh of the Level, which may load again:
  -- one such load a frame.
  function() if nestedLoads < 1 then nestedLoads = nestedLoads + 1 level.load(pickOne(files)) end end,
  function() collect("step") end,
  function() engineCalls[rnd(#engineCalls)]() end,
  function() engineCalls[rnd(#engineCalls)]() end,
  function() engineCalls[rnd(#engineCalls)]() end,
  resumeOne,
  replaceGlobals,
  function() caughtByActors[rnd(#caughtByActors)]() end,
}

-- Every function of the engine's tables, found by walking them in main() (walked), each
-- called at least once a seed from main() and the frames and by each actor, with arguments of
-- a small pool of odd and valid values. Left out: os.exit (the exit runs call it on purpose),
-- os.execute (starts a program) and engine.reloadScript (starts the script again). Some take
-- company or fixed arguments: engine.pause is followed by engine.resume (no script code runs
-- while paused, so nothing else could resume), gl.begin by gl["end"], dofile runs the run's
-- own act.lua, and cSetFunc gets keys that name no bound variable (a random key names any, the
-- frame limit and the window's mode among them). The socket library is not the engine's and
-- goes nowhere outside.
local skippedNames = {["os.exit"] = true, ["os.execute"] = true, ["engine.reloadScript"] = true}
for name in ([[abs acos asin atan atan2 ceil cos cosh deg exp floor fmod frexp huge ldexp log log10 max
  min mod modf pi pow rad random randomseed sin sinh sqrt tan tanh]]):gmatch("%S+") do
  skippedNames["math." .. name] = true
end
local company = {["engine.pause"] = function() engine.resume() end, ["gl.begin"] = function() gl["end"]() end}
local fixedArguments = {dofile = {"act.lua"}, cSetFunc = {-1, 0 / 0, 1e308, -1 / 0, "x", {}}}
-- Those that read or write files or make GL objects: within the frame's few heavy calls, else
-- with arguments that are no names.
local heavyPatterns = {"[lL]oad", "[sS]ave", "ightmap", "addTexture", "Map$", "md5File",
                       "reload", "window%.apply", "^imageTools%.", "^texture%.add$", "^obj%.w_thumbnails%.add$"}
-- The objects whose tables are walked: one of each kind (made in main()), a material, a
-- picture and a font.
local walkedObjects = {obj = "^w_", mat = "^c1$", image = "^i1$", font = "^f1$"}

local oddValues = {false, true, 0, -1, 0.5, 1e308, -1 / 0, 0 / 0, 2 ^ 31, {}, {1, 2, 3}, {x = 1, y = 2, z = 3},
                   print, function() error("raised by an argument") end, create(function() end), newproxy(true),
                   "", "x", "%s%n", string.rep("a", 300)}
local oddNotNames = 16  -- the odd values before the texts
local copies = {"copy.qzl", "copy.bmp", "copy.wav", "copy.qzf", "copy.obj"}
local validValues = {anyName, function() return pickOne(materialNames) end, function() return pickOne(imageNames) end,
                     function() return pickOne(fontNames) end, function() return pickOne(kinds) end,
                     function() return pickOne(textureTypes) end, function() return pickOne(copies) end,
                     function() return rnd(4) end, function() return rnd(100) / 10 end,
                     function() return {x = rnd(3), y = rnd(3), z = -rnd(5)} end,
                     function() return objectTable(anyName()) end,
                     function() return meta({x = 1, y = 2, z = 3, name = anyName()}) end}

local function argument(cheap)
  if cheap then return oddValues[rnd(oddNotNames)] end
  if rnd(2) == 1 then return oddValues[rnd(#oddValues)] end
  return validValues[rnd(#validValues)]()
end

local function walkEngineTables()
  local function visit(name, t, k, v, depth)
    if type(v) ~= "function" or skippedNames[name] then return end
    local root, object = name:match("^(%a+)%.([^.]+)%.")
    if walkedObjects[root] and not object:find(walkedObjects[root]) then return end
    local entry = {name = name, f = v, self = depth > 1 and t or nil, calls = 0, after = company[name],
                   fixed = fixedArguments[name]}
    if walkedObjects[root] then entry.root, entry.object, entry.key = root, object, k end
    for _, pattern in ipairs(heavyPatterns) do
      if name:find(pattern) then entry.heavy = true end
    end
    walked[#walked + 1] = entry
  end
  -- The engine's globals, some of which are bound once the script's top level has run; and
  -- the table audio.load gives.
  local roots, functions = {"sound"}, {}
  for name, value in rawnext, G do
    if type(name) == "string" and not notEngineGlobals[name] and not name:find("^chaos") then
      if type(value) == "table" then
        roots[#roots + 1] = name
      elseif type(value) == "function" then
        functions[#functions + 1] = name
      end
    end
  end
  table.sort(roots)
  table.sort(functions)
  walkTables(roots, skippedNames, visit)
  for _, name in ipairs(functions) do
    if not skippedNames[name] then visit(name, G, name, G[name], 1) end
  end
end

local function callEngineFunction(entry)
  local f, self = entry.f, entry.self
  -- A method: the live object's, when there is one.
  if entry.root then
    local t = G[entry.root]
    t = type(t) == "table" and t[entry.object]
    if type(t) == "table" and type(t[entry.key]) == "function" then f, self = t[entry.key], t end
  end
  local cheap = false
  if entry.heavy then
    if heavyLeft > 0 then heavyLeft = heavyLeft - 1 else cheap = true end
  end
  local arguments, n = {}, rnd(5) - 1
  if entry.fixed then
    arguments[1], n = entry.fixed[rnd(#entry.fixed)], 1
  else
    for i = 1, n do arguments[i] = argument(cheap) end
    if self and rnd(2) == 1 then
      table.insert(arguments, 1, self)
      n = n + 1
    end
  end
  pcall(f, unpack(arguments, 1, n))
  if entry.after then pcall(entry.after) end
  entry.calls = entry.calls + 1
  if entry.calls == 1 then calledCount = calledCount + 1 end
end

-- Each actor goes through the whole list in its first acts, a fifth of it an act, then
-- calls one now and then.
local sweptTo = {}
local function sweep(actor)
  if #walked == 0 then return end
  local at = sweptTo[actor] or 1
  if at > #walked then
    if rnd(40) == 1 then callEngineFunction(walked[rnd(#walked)]) end
    return
  end
  local last = math.min(#walked, at + math.ceil(#walked / 5) - 1)
  sweptTo[actor] = last + 1
  for i = at, last do callEngineFunction(walked[i]) end
  if last == #walked then swept[#swept + 1] = actor end
end

act = function(actor, action)
  if acting or quiet then return end
  acting = true
  counts[actor] = counts[actor] + 1
  if actor == exitActor and frame >= exitFrame then
    restoreGlobals()
    debug.sethook()
    writeResult(" exit " .. actor)
    os.exit()
  end
  pcall(sweep, actor)
  local chosen = rnd(#actions)
  if family and rnd(2) == 1 then
    chosen = rnd(#family)
    action = action or family[chosen]
  end
  if chaosTrace then chaosTrace:write(frame, " ", actor, " ", action and "given" or chosen, "\n") end
  pcall(action or actions[chosen])
  acting = false
end

-- Finalizers that act or resume a coroutine, and make their successor. They share the
-- metatable of a prototype that is never collected: a new metatable for each would be a new
-- key of the library's table of them.
local arm
local prototype = newproxy(true)
getmetatable(prototype).__gc = function()
  if not quiet then
    local r = rnd(6)
    if r <= 2 then act("finalizer") elseif r == 3 then resumeOne() end
  end
  arm()
end
arm = function() newproxy(prototype) end

-- The hook acts a few times a frame and forces a few full collections.
local hookActs, fullCollections = 0, 0
local function hook()
  if hookActs < 6 and rnd(60) == 1 then
    hookActs = hookActs + 1
    act("hook")
  end
  if fullCollections < 4 and rnd(200) == 1 then
    fullCollections = fullCollections + 1
    collect("collect")
  end
end
local hookMasks = {"c", "r", "l", "cr", "cl", "rl", "crl"}
local function setHook() debug.sethook(hook, pickOne(hookMasks), rnd(50)) end

-- Engine calls that raise, caught by each catcher a script has. An error unwinds past the
-- engine calls under way where it was raised; once the catcher has returned to main() or
-- perframe(), outside the engine's work, a request runs at once again: a delete that waited
-- instead means the engine still counts itself busy, and every request would wait for the
-- next frame. The check runs such a delete before and after each catcher; a catcher whose
-- raise did not come where it should counts as missed.
local raised = false
-- The engine function raises "bad argument" in its body.
local function raise()
  raised = true
  shader.reload()
end
-- 7 is made a text in the engine function's body: an allocation, where finalizerSteps runs
-- a finalizer.
local function convertSeven() shader.reload(7) end
-- finalizer_steps.lua's finalizer runs `action` at the first allocation of `call`, which
-- allocates nothing before that in its Lua code; then the collector goes back to this run's
-- pace. Whether it ran.
local function atFirstStep(action, call)
  collect("setpause", 0)
  G.finalizerSteps.arm(1, action)
  call()
  local ran = G.finalizerSteps.disarm()
  collect("setpause", 20)
  collect("setstepmul", 400)
  collect("restart")
  return ran
end

local catchers = {
  pcall = function() pcall(raise) end,
  xpcall = function() xpcall(raise, function(m) return m end) end,
  ["coroutine.resume"] = function() resume(create(raise)) end,
  -- wrap hands the coroutine's error on to its caller.
  ["coroutine.wrap"] = function() pcall(coroutine.wrap(raise)) end,
  -- The error raised in the reader ends the load.
  load = function() load(function() raise() end) end,
  -- A finalizer run in the middle of an engine call makes one that raises.
  finalizer = function()
    local function caught() pcall(convertSeven) end
    if not atFirstStep(raise, caught) then raised = false end
  end,
  -- A load asked for by the glue's getmetatable in the middle of level.add waits until
  -- level.add returns; its loadProgress makes an engine call that raises.
  ["waiting-request"] = function()
    local realGetmetatable, realProgress = G.getmetatable, G.loadProgress
    local loaded, waited = false, false
    G.getmetatable = function(...)
      if not loaded then
        loaded = true
        level.load("waiting.qzl")
        waited = not raised
      end
      return realGetmetatable(...)
    end
    G.loadProgress = function()
      G.loadProgress = realProgress
      raise()
    end
    pcall(level.add, "waiting", "null")
    G.getmetatable, G.loadProgress = realGetmetatable, realProgress
    if not waited then raised = false end
  end,
  -- An __index chain that calls the engine at each step, until the C stack overflows.
  ["stack-overflow"] = function()
    local chain
    chain = setmetatable({}, {__index = function(_, k)
      level.add("overflow", "null")
      return chain[k]
    end})
    local ok, message = pcall(function() return chain.x end)
    raised = not ok and tostring(message):find("stack overflow") ~= nil
  end,
  -- socket.protect catches the errors of socket.try: one raised by a finalizer in the middle of
  -- an engine call.
  ["socket.protect"] = function()
    if type(socket) ~= "table" or type(socket.protect) ~= "function" then return end
    local function tried()
      raised = true
      socket.try(nil, "tried")
    end
    if not atFirstStep(tried, socket.protect(convertSeven)) then raised = false end
  end,
}

local probes = 0
-- Whether a request runs at once: a delete of a null just added.
local function requestRunsAtOnce()
  probes = probes + 1
  local name = "probe" .. probes
  level.add(name, "null")
  level.delete(name)
  return rawget(obj, name) == nil
end

local function checkCatcher(name)
  local result = catcherResults[name]
  local hookFunction, hookMask, hookCount = debug.gethook()
  debug.sethook()
  restoreGlobals()
  quiet = true
  -- The guarded pcall around it puts the engine's call state back, whatever the catcher left.
  local ok = pcall(function()
    raised = false
    if not requestRunsAtOnce() then
      result.missed = result.missed + 1
      return
    end
    catchers[name]()
    if not raised then
      result.missed = result.missed + 1
      return
    end
    result.tried = result.tried + 1
    if not requestRunsAtOnce() then result.busy = result.busy + 1 end
  end)
  if not ok then result.missed = result.missed + 1 end
  quiet = false
  if hookFunction then debug.sethook(hookFunction, hookMask, hookCount) end
end

-- The same catchers around raising engine calls, from inside the actors.
caughtByActors = {
  function() pcall(raise) end,
  function() xpcall(raise, function(m) return m end) end,
  function() resume(create(raise)) end,
  function() pcall(coroutine.wrap(raise)) end,
  function() load(function() raise() end) end,
  function() if type(socket) == "table" then pcall(socket.protect(raise)) end end,
  function()
    local depth, chain = 0, nil
    chain = setmetatable({}, {__index = function(_, k)
      depth = depth + 1
      if depth % 20 == 0 then pcall(raise) end
      return chain[k]
    end})
    pcall(function() return chain.x end)
  end,
}

function loadProgress()
  local r = rnd(4)
  if r == 1 then act("progress") elseif r == 2 then act("progress", saveLevel) end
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
    if not objectTable(name) then level.add(name, "mesh") end
    for k = 1, 4 do addTriangle(name, -3 - k) end
    pcall(function() obj[name]:material(i % 2 == 0 and "c1" or "c2") end)
  end
  -- "pc" is no actor's: it takes a click in two frames of three.
  for _, name in ipairs({"p1", "p2", "t1", "pc"}) do
    if not objectTable(name) then level.add(name, name == "t1" and "textpanel" or "panel") end
    local p = objectTable(name)
    -- A finalizer may have taken the name for another kind first, or delete the panel
    -- between any two of these steps.
    pcall(function()
      p.pos.x, p.pos.y, p.scale.x, p.scale.y = 0, 0, 100, 100
      if name == "t1" and p.text then p:text("chaos") end
      p.onMouseLDown = clicked
      p.onMouseLUp = clicked
    end)
  end
  if not objectTable("v1") then level.add("v1", "videopanel") end
end

local function writeFile(name, text)
  local f = io.open(name, "wb")
  f:write(text)
  f:close()
end

local function readFile(name)
  local f = io.open(name, "rb")
  local text = f:read("*a")
  f:close()
  return text
end

-- One object of each kind whose tables the walk goes through; made again when a Level
-- switch or a delete took them.
local walkedKinds = {"mesh", "camera", "panel", "thumbnails", "videopanel", "textpanel", "spotlight",
                     "pointlight", "hair", "line", "instance", "circle", "sphere", "box", "disk", "line2d",
                     "point", "particle", "particle2d", "null", "curve"}
local function addWalkedObjects()
  for _, kind in ipairs(walkedKinds) do
    if not objectTable("w_" .. kind) then level.add("w_" .. kind, kind) end
  end
end

function main()
  thisFile = debug.getinfo(1, "S").source
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  -- The fixtures, before any chaos: a level file written by the engine, the same cut short,
  -- an OBJ file, a picture, a sound and a video clip; the font is loaded once.
  dofile("bmp_file.lua")
  dofile("sound_file.lua")
  dofile("avi_clip.lua")
  writeBmp("tex.bmp", 4, 4, 200, 100, 50)
  writeSound("sound.wav")
  writeAviClip("clip.avi", 8, 8, 4, 25)
  text.loadFont("f1", "font.qzf")
  level.load("picking.qzl")
  -- The rest of the set-up leans on the library's globals (pairs, next, type) and on the locals
  -- of its helpers' frames: an actor of the load above may have put stand-ins in their place
  -- or set those locals, and main() failed, the run's own fault. It goes on with the library's
  -- globals and no actor acting. (A table glued in the load keeps the stand-ins of its moment:
  -- the walk lists such a table as far as it lists.)
  restoreGlobals()
  quiet = true
  buildScene()
  level.add("big", "mesh")
  for k = 1, 60 do addTriangle("big", -10 - k * 0.01) end
  level.save("whole.qzl", false)
  local whole = readFile("whole.qzl")
  writeFile("cut.qzl", string.sub(whole, 1, math.floor(#whole * 0.6)))
  local objText = {"mtllib none.mtl", "o o1", "usemtl objmat"}
  for i = 1, 20 do
    objText[#objText + 1] = string.format("v %d 0 -5\nv %d 1 -5\nv %d 0 -6", i, i, i)
    objText[#objText + 1] = string.format("f %d %d %d", 3 * i - 2, 3 * i - 1, 3 * i)
  end
  writeFile("mesh.obj", table.concat(objText, "\n") .. "\n")
  -- Copies that the calls with odd arguments may read, write over or delete; only the
  -- waiting-request catcher loads waiting.qzl.
  for from, to in pairs({["whole.qzl"] = "copy.qzl", ["tex.bmp"] = "copy.bmp", ["sound.wav"] = "copy.wav",
                         ["font.qzf"] = "copy.qzf", ["mesh.obj"] = "copy.obj"}) do
    writeFile(to, readFile(from))
  end
  writeFile("waiting.qzl", whole)
  writeFile("act.lua", 'level.add("dofiled", "null") level.delete("dofiled")\n')
  dofile("finalizer_steps.lua")
  dofile("table_walk.lua")
  addWalkedObjects()
  texture.add("i1", 4, 4, 3)
  sound = audio.load("sound.wav")
  walkEngineTables()
  quiet = false
  local names = io.open("walked.txt", "w")
  for _, e in ipairs(walked) do names:write(e.name, e.heavy and " heavy" or "", "\n") end
  names:close()
  for _, name in ipairs(catcherNames) do checkCatcher(name) end

  collect("setpause", 20)
  collect("setstepmul", 400)
  for _ = 1, 24 do arm() end
  if rnd(2) == 1 then watchContainers() end
  setHook()
end

local frameCursor = 1

-- Another Level, now and then.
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
  print("chaos frame " .. frame)
  -- A panel takes clicks from the frame after it was first drawn: the Level stays the same
  -- for two frames of three.
  switches = frame % 3 == 0 and 0 or 1
  nestedLoads, hookActs, fullCollections, heavyLeft = 0, 0, 0, 4
  setHook()
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  camera.rot.x, camera.rot.y, camera.rot.z = 0, 0, 0
  if level.name == "" then
    levelCount = levelCount + 1
    level.name = "L" .. levelCount
  end
  -- No Level of more than a hundred objects: every load calls the create function of each
  -- polymesh, whose actors may load again, and a frame's work would grow without end.
  -- (An actor of the hook may delete one of them in the middle of the count.)
  local objects = 0
  pcall(function()
    if type(obj) == "table" then for _ in rawnext, obj do objects = objects + 1 end end
  end)
  if objects > 100 then
    pcall(levelManager.new)
    levelCount = levelCount + 1
    level.name = "L" .. levelCount
  end
  -- No more Levels than a few.
  local names = levelNames()
  if #names > 5 then
    for i = 1, #names - 5 do pcall(levelManager.delete, names[i]) end
  end
  pcall(buildScene)
  pcall(addWalkedObjects)
  checkCatcher(catcherNames[frame % #catcherNames + 1])
  -- The frames go through the walked functions too.
  for _ = 1, math.ceil(#walked / (frames - 5)) do
    if frameCursor <= #walked then
      pcall(callEngineFunction, walked[frameCursor])
      frameCursor = frameCursor + 1
    end
  end
  for _ = 1, 2 do pcall(frameCalls[rnd(#frameCalls)]) end
  for _ = 1, 2 do pcall(engineCalls[rnd(#engineCalls)]) end
  if switches == 0 and rnd(4) == 1 then pcall(switchLevel) end
  if rnd(3) == 1 then replaceGlobals() end
  if rnd(3) == 1 then resumeOne() end
  -- A pick at the middle of the window and a click on the panels in this frame.
  engine.picker.on = true
  engine.picker.draw = "nonstatic"
  engine.picker.pos.x, engine.picker.pos.y = 160, -120
  mouse.pos.x, mouse.pos.y = 50, -50
  mouse.lDown, mouse.lUp = true, rnd(2) == 1
  if frame >= frames then
    debug.sethook()
    restoreGlobals()
    writeResult("")
    os.exit()
  end
end
