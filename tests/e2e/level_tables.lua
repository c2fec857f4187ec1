-- The tables a level file gives, as a script sees them in main() right after level.load
-- and in the first perframe, and right after a load in a later frame and in the frame after
-- it, under each pipeline. A run without level.qzl saves it (a polymesh on "stone", an
-- unused material, a light and a null) and ends; the next run loads it and writes tables.txt.
engine.window.size.x = 320
engine.window.size.y = 240
dofile("results.lua")

local lines = {}

-- What the tables of one load show; a later load's names end in `suffix`.
local function note(when, suffix)
  local function kind(t, name) return type(t[name .. suffix]) end
  lines[#lines + 1] = string.format("%s: mesh %s, stone %s, spare %s, bulb %s, pivot %s", when,
    kind(obj, "m"), kind(mat, "stone"), kind(mat, "spare"), kind(obj, "bulb"), kind(obj, "pivot"))
end

local function save()
  level.add("stone", "material")
  level.add("spare", "material")
  level.add("m", "mesh")
  obj.m:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}}, {pos = {x = 0, y = 1, z = 0}}})
  obj.m:material("stone")
  level.add("bulb", "pointlight")
  level.add("pivot", "null")
  level.save("level.qzl", false)
end

function main()
  mouse.visible = false
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 5
  if not os.fileExists("level.qzl") then
    save()
    os.exit()
  end
  level.load("level.qzl")
  note("main", "")
  -- The usual first line after a load.
  mat.stone.diffuse.r = 0.5
end

local pipelines = {"none", "list", "modern", "vbo"}

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  if frame == 1 then note("frame 1", "") end
  -- Frames 2 to 5 load the file again (its names get 0, 1, 2, 3) under a pipeline each;
  -- frames 3 to 6 see the load of the frame before.
  local earlier = pipelines[frame - 2]
  if earlier then note(earlier .. ", next frame", tostring(frame - 3)) end
  local pipeline = pipelines[frame - 1]
  if pipeline then
    engine.optimize = pipeline
    level.load("level.qzl")
    note(pipeline .. ", after the load", tostring(frame - 2))
  end
  if frame >= 6 then
    lines[#lines + 1] = "stone's red " .. mat.stone.diffuse.r
    endWithResults("tables.txt", lines)
  end
end
