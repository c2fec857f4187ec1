-- Level files cut short by loadProgress while level.load reads them, a small one and one
-- large enough to have its records decoded on helper threads: each load fails as a short
-- file does, and the run goes on to load the whole file again.
engine.window.size.x = 320
engine.window.size.y = 240
engine.loadProgressive = true
dofile("results.lua")

local function mesh(name, triangles)
  level.add(name, "mesh")
  for i = 1, triangles do
    obj[name]:addPolygon({{pos = {x = i, y = 0, z = -3}}, {pos = {x = i + 1, y = 0, z = -3}},
                          {pos = {x = i, y = 1, z = -3}}})
  end
  obj[name]:material("m")
end

local function size(file)
  local f = io.open(file, "rb")
  local n = f:seek("end")
  f:close()
  return n
end

local whole, cutTo, cutFile

function loadProgress()
  if not cutTo then return end
  local f = io.open(cutFile, "wb")
  f:write(string.sub(whole, 1, cutTo))
  f:close()
  cutTo = nil
end

local function loadCut(file, keep)
  local f = io.open(file, "rb")
  whole = f:read("*a")
  f:close()
  cutFile, cutTo = file, keep
  level.load(file)
  local cut = cutTo == nil
  cutTo = nil
  -- The whole file again.
  f = io.open(file, "wb")
  f:write(whole)
  f:close()
  return cut
end

function main()
  mouse.visible = false
  level.add("m", "material")
  for i = 1, 8 do mesh("small" .. i, 4) end
  level.save("small.qzl", false)
  -- Three stored pictures of 3 MiB each.
  texture.add("big", 1024, 1024, 3)
  image.big:save("big.bmp")
  for _ = 1, 3 do mat.m:addTexture("diffuse", "big.bmp") end
  for i = 1, 8 do mesh("large" .. i, 200) end
  level.save("large.qzl", false)

  -- Written before the whole load, which must leave the run going.
  writeResults("result.txt", {string.format("large %d", size("large.qzl")),
                              string.format("cut small %s", tostring(loadCut("small.qzl", 200))),
                              string.format("cut large %s", tostring(loadCut("large.qzl", 4 * 1024 * 1024 + 100))),
                              "whole large"})
  level.load("large.qzl")
  os.exit()
end
