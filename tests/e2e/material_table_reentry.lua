-- Script code that runs while a loaded material's table is being built (a replaced global the
-- glue calls, a line hook) copies a polymesh that uses the material, in a second Level that
-- shares the unnamed first Level's mat. The material gets one table; deleting the second
-- Level takes it, leaving mat.pm to the first Level's own pm or to nothing, and a table a
-- script kept reports the material missing; in one Level, so does material.delete. results.txt
-- gets one line a case.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

local lines = {}
local function note(text) lines[#lines + 1] = text end

dofile("triangle.lua")
dofile("results.lua")
local triangle = addTriangle

-- The actors: each calls `act` from script code the engine runs inside its glue, and returns
-- the function that takes it away again.
local function replaced(global)
  return function(act)
    local real = _G[global]
    _G[global] = function(...)
      act()
      return real(...)
    end
    return function() _G[global] = real end
  end
end

local function lineHook(act)
  debug.sethook(act, "l")
  return function() debug.sethook() end
end

-- In a second Level by default; with `oneLevel` in the first, where material.delete takes
-- the table.
local cases = {
  {name = "setmetatable", arm = replaced("setmetatable")},
  {name = "getmetatable", arm = replaced("getmetatable"), own = true},
  {name = "line hook", arm = lineHook},
  {name = "line hook", arm = lineHook, own = true},
  -- The glue's script code raises once it has copied: the build goes on, and the material
  -- still has one table.
  {name = "raising setmetatable", arm = replaced("setmetatable"), raise = true},
  {name = "raising line hook", arm = lineHook, raise = true, own = true},
  {name = "setmetatable", arm = replaced("setmetatable"), oneLevel = true},
  {name = "line hook", arm = lineHook, oneLevel = true},
}

local function play(case)
  -- The first Level keeps the name "": the second shares its obj and mat.
  if case.own then
    level.add("pm", "material")
    mat.pm.diffuse.r = 0.25
  end
  local firstPm = rawget(mat, "pm")
  if not case.oneLevel then
    levelManager.new()
    level.name = "second"
  end
  local copied, building = false, false
  local disarm = case.arm(function()
    local t = rawget(mat, "pm")
    if building and not copied and t ~= nil and t ~= firstPm then
      copied = true
      level.copy("q", "q2")
      if case.raise then error("raised in the glue") end
    end
  end)
  building = true
  level.load("pm.qzl")
  building = false
  disarm()
  local copyUses = obj.q2 ~= nil and mat.pm ~= nil and mat.pm.name == "pm"
  local kept = mat.pm
  if case.oneLevel then
    level.delete("q")
    level.delete("q2")
    material.delete("pm")
  else
    levelManager.show("")
    levelManager.delete("second")
  end
  collectgarbage()

  local ok = pcall(function() mat.pm:deleteTexture("diffuse") end) -- the first Level's pm
  local after = "nil"
  if mat.pm ~= nil then after = string.format("%s r=%g", tostring(mat.pm.name), mat.pm.diffuse.r) end
  kept:deleteTexture("diffuse") -- kept: material not found
  if case.oneLevel then
    note(string.format("%s in one Level: copied %s, mat.pm %s, the kept name %s", case.name, tostring(copied),
                       tostring(mat.pm), tostring(kept.name)))
  else
    note(string.format("%s%s: copied %s %s, mat.pm %s, method %s", case.name, case.own and " (own pm)" or "",
                       tostring(copied), tostring(copyUses), after, ok and "works" or "raises"))
  end
  if case.own then material.delete("pm") end
end

-- The first Level's pm built after the second Level's: mat.pm stays the same table.
local function laterInFirstLevel()
  levelManager.new()
  level.name = "second"
  level.add("pm", "material")
  levelManager.show("")
  level.add("pm", "material")
  local first = mat.pm
  levelManager.delete("second")
  collectgarbage()
  note(string.format("built later in the first Level: the same table %s, name %s", tostring(mat.pm == first),
                     tostring(mat.pm.name)))
  material.delete("pm")
end

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  -- A level file whose polymesh q uses the material pm; the first Level keeps neither.
  level.add("pm", "material")
  triangle("q")
  obj.q:material("pm")
  level.save("pm.qzl", false)
  level.delete("q")
  material.delete("pm")
  for _, case in ipairs(cases) do play(case) end
  laterInFirstLevel()
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 2 then
    endWithResults("results.txt", lines)
  end
end
