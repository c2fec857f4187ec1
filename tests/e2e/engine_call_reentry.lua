-- Script code that runs in the middle of an engine call (a debug hook, a finalizer, a replaced
-- global the glue calls) asks for what must wait, and reaches the engine's own functions
-- through the debug library. results.txt gets what main() and the frames saw; the lines marked
-- "asked here" are where failing requests were asked for, which their messages must name.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
dofile("bmp_file.lua")
dofile("finalizer_steps.lua")
dofile("results.lua")

local lines = {}
local function note(text) lines[#lines + 1] = text end

dofile("triangle.lua")
local triangle = addTriangle

-- A call hook that runs `action` at each call event after the first (the hooked engine call
-- itself), at most `limit` times; the function returned takes it away and tells how often
-- `action` ran.
local function hookCalls(limit, action)
  local events, ran = 0, 0
  debug.sethook(function()
    events = events + 1
    if events > 1 and ran < limit then
      ran = ran + 1
      action(ran)
    end
  end, "c")
  return function()
    debug.sethook()
    return ran
  end
end

-- The C functions on the stack from `from` up, and the values among their first locals.
local function cFrames(from, functions, values)
  for l = from, 40 do
    local info = debug.getinfo(l, "fS")
    if not info then break end
    if info.what == "C" and info.func then
      functions[#functions + 1] = info.func
      for i = 1, 4 do
        local name, value = debug.getlocal(l, i)
        if name == nil then break end
        if value ~= nil then values[#values + 1] = value end
      end
    end
  end
end

-- Calls each function with each value and with a few of every kind; none may crash.
local function callWith(functions, values)
  local calls, refused, message = 0, 0, nil
  local others = {newproxy(), newproxy(true), io.stdout, {}, 1, "x"}
  for _, f in ipairs(functions) do
    for _, set in ipairs({values, others}) do
      for _, v in ipairs(set) do
        calls = calls + 1
        local ok, err = pcall(f, v)
        if not ok then
          refused = refused + 1
          if tostring(err):find("engine's own call") then message = tostring(err):gsub("^.-: ", "") end
        end
      end
    end
  end
  return calls, refused, message
end

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  writeBmp("pic.bmp", 8, 8, 200, 100, 50)
  -- A level file with a lightmapped polymesh, for the loads asked for during a save.
  triangle("fromfile")
  obj.fromfile:lightmap("pic.bmp")
  level.save("other.qzl", false)
  level.delete("fromfile")
  triangle("lit")
  obj.lit:lightmap("pic.bmp")
  triangle("victim")
  for i = 1, 3 do
    writeBmp("extra" .. i .. ".bmp", 4, 4, 50 * i, 0, 0)
    triangle("extra" .. i)
  end

  -- The engine's request caller, from main(): it runs no script value.
  local functions, values = {}, {}
  cFrames(2, functions, values)
  local calls, refused, message = callWith(functions, values)
  note(string.format("main: %d C functions, refused %s", #functions, message or "nothing"))
end

local function afterDraw()
  -- level.load asked for by a hook while level.save brings the lightmap's picture back
  -- (drawn once, its pixels are gone): it waits until the save has returned. The lightmaps
  -- the hook gives meanwhile join the list the save works through.
  local seenInside = true
  local unhook = hookCalls(3, function(n)
    seenInside = seenInside and obj.fromfile == nil
    level.load("other.qzl")
    obj["extra" .. n]:lightmap("extra" .. n .. ".bmp")
    if n == 1 then level.delete("nothing") end -- asked here: save
  end)
  level.save("a.qzl", false)
  local asked = unhook()
  note(string.format("save: asked %d loads, none inside %s, loaded after %s", asked, tostring(seenInside),
                     tostring(obj.fromfile ~= nil)))

  -- A delete asked for by a finalizer inside texture.add is done as texture.add returns.
  collectgarbage("setpause", 0)
  finalizerSteps.arm(1, function()
    level.delete("victim")
    level.delete("ghost") -- asked here: texture.add
  end)
  texture.add("t", 4, 4, 3)
  local fired = finalizerSteps.disarm()
  collectgarbage("setpause", 200)
  note(string.format("texture.add: finalizer %s, victim %s", tostring(fired), tostring(obj.victim)))

  -- C functions and values from the frames under a hook inside level.add: the function
  -- being called, with its first local, at once (a request the engine armed but has not
  -- begun), and all of them once the add has returned.
  local functions, values, refusedAtOnce = {}, {}, 0
  local unhookAgain = hookCalls(5, function()
    local info = debug.getinfo(3, "fS")
    if info and info.what == "C" then
      local _, first = debug.getlocal(3, 1)
      local ok, err = pcall(info.func, first)
      if not ok and tostring(err):find("engine's own call") then refusedAtOnce = refusedAtOnce + 1 end
    end
    cFrames(2, functions, values)
  end)
  level.add("hooked", "null")
  unhookAgain()
  local calls = callWith(functions, values)
  note(string.format("hooked frames: %d calls made, refused at once %s", calls > 0 and 1 or 0,
                     tostring(refusedAtOnce > 0)))
end

-- The engine's own renames of a left Level's tables do not go through the script's getfenv.
local function withoutGetfenv()
  level.name = "left"
  local leftMat, real = mat, getfenv
  getfenv = function() error("getfenv replaced") end
  levelManager.new()
  getfenv = real
  level.name = "made"
  note(string.format("getfenv replaced: the new Level's mat %s, the left one's under leftmat %s",
                     mat ~= leftMat and "is its own" or "is shared", tostring(leftmat == leftMat)))
end

local function askers()
  -- A hook and the glue's global getmetatable ask for a Level at every call: level.add
  -- returns, and what each new Level's bindings ask for waits for the next return.
  local before = #levelManager.list()
  debug.sethook(function() levelManager.new() end, "c")
  level.add("hook", "null")
  debug.sethook()
  local afterHook = #levelManager.list()
  local real = getmetatable
  getmetatable = function(t)
    levelManager.new()
    return real(t)
  end
  level.add("glue", "null")
  getmetatable = real
  note(string.format("askers: level.add returned twice, levels made %s", tostring(afterHook > before)))
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 2 then
    afterDraw()
  elseif engine.frame == 3 then
    withoutGetfenv()
    askers()
  elseif engine.frame == 4 then
    note("frame 4")
    endWithResults("results.txt", lines)
  end
end
