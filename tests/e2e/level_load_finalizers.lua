-- A finalizer that adds a texture to a material and a lightmap to a mesh at each allocation
-- in turn of level.load, which reads the texture and lightmap entries of a file (as file
-- references and as stored pixels): each add moves the Level's lists under the load. Every
-- load completes with the file's entries, and the image tables of the stored ones are there.
engine.window.size.x = 320
engine.window.size.y = 240
engine.loadProgressive = true

dofile("finalizer_steps.lua")
dofile("results.lua")
local steps = finalizerSteps

local entries = 6
local lastStep = 90

local function triangle(name)
  level.add(name, "mesh")
  obj[name]:addPolygon({{pos = {x = 0, y = 0, z = -3}, uv = {x = 0, y = 0}},
                        {pos = {x = 1, y = 0, z = -3}, uv = {x = 1, y = 0}},
                        {pos = {x = 0, y = 1, z = -3}, uv = {x = 0, y = 1}}})
end

local function add()
  mat.adder:addTexture("diffuse", "pic.bmp")
  obj.target:lightmap("pic.bmp")
end

function main()
  mouse.visible = false
  texture.add("pic", 16, 16, 3)
  image.pic:save("pic.bmp")
  level.add("src", "material")
  for i = 1, entries do
    mat.src:addTexture("diffuse", "pic.bmp")
    triangle("lit" .. i)
    obj["lit" .. i]:material("src")
    obj["lit" .. i]:lightmap("pic.bmp")
  end
  -- One file holds the textures as references to pic.bmp, the other their pixels.
  level.save("references.qzl", true)
  level.save("stored.qzl", false)

  collectgarbage("setpause", 0)
  local fired, loads = 0, 0
  for step = 1, lastStep do
    for _, file in ipairs({"references.qzl", "stored.qzl"}) do
      -- A new Level each time: its lists are full when the load has sized them.
      levelManager.new()
      level.add("adder", "material")
      triangle("target")
      steps.arm(step, add)
      level.load(file)
      if steps.disarm() then fired = fired + 1 end
      loads = loads + 1
    end
  end
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  collectgarbage("restart")

  local stored = 0
  for name in pairs(image) do
    if string.match(name, "^stored%d+$") then stored = stored + 1 end
  end
  endWithResults("result.txt", {string.format("loads %d fired %d", loads, fired),
                                string.format("stored images %d", stored)})
end
