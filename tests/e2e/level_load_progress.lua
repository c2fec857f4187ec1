-- loadProgress's fraction is the share of this load done, whatever the Level already holds:
-- a level file of 40 polymeshes and one textured material (its pixels in the file), loaded
-- three times into one Level, then the same with its texture as a file reference, then once
-- into a fresh Level. Every load's fractions start above 0, never fall, stay below 1 until
-- the last call, which is exactly 1, and it is called on every fifth step: the 40-polymesh
-- file makes 54 steps and more (10 and more calls). result.txt has a line a load:
--   <name> <calls> <first> <last> <verdict>
-- and every fraction in order on the line after it.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
engine.loadProgressive = true
engine.logDroppedFrames = false

dofile("bmp_file.lua")
dofile("results.lua")

local fractions

function loadProgress(fraction) fractions[#fractions + 1] = fraction end

-- "ok", or what is wrong with the sequence.
local function verdict(list)
  if #list == 0 then return "no-call" end
  if not (list[1] > 0) then return "starts-at-" .. list[1] end
  for i = 2, #list do
    if list[i] < list[i - 1] then return "falls-at-call-" .. i end
  end
  for i = 1, #list - 1 do
    if list[i] >= 1 then return "reaches-1-at-call-" .. i .. "-of-" .. #list end
  end
  if list[#list] ~= 1 then return "ends-below-1" end
  return "ok"
end

local lines = {}

local function load(name, file)
  fractions = {}
  level.load(file)
  local parts = {}
  for i, f in ipairs(fractions) do parts[i] = string.format("%.17g", f) end
  lines[#lines + 1] = string.format("%s %d %.17g %.17g %s", name, #fractions, fractions[1] or -1,
                                    fractions[#fractions] or -1, verdict(fractions))
  lines[#lines + 1] = table.concat(parts, " ")
end

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  dofile("textured_meshes.lua")
  addTexturedMeshes(40)
  level.save("forty.qzl", false)
  level.save("forty_refs.qzl", true)

  level.name = "maker"
  levelManager.new()
  level.name = "three"
  load("first", "forty.qzl")
  load("second", "forty.qzl")
  load("third", "forty.qzl")
  load("references", "forty_refs.qzl")
  levelManager.new()
  level.name = "fresh"
  load("fresh", "forty.qzl")
  lines[#lines + 1] = "meshes " .. (obj.m40 and "there" or "missing")
  endWithResults("result.txt", lines)
end
