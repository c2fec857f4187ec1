-- Finalizers that add a texture to a material and a lightmap to a mesh while level.load reads
-- the texture and lightmap entries of a file, with the collector running at nearly every
-- allocation: each add moves the Level's lists under the load. Both loads complete, and the
-- textures, lightmaps and image tables of the file are there afterwards.
engine.window.size.x = 320
engine.window.size.y = 240
engine.loadProgressive = true

local entries = 40

local function triangle(name)
  level.add(name, "mesh")
  obj[name]:addPolygon({{pos = {x = 0, y = 0, z = -3}, uv = {x = 0, y = 0}},
                        {pos = {x = 1, y = 0, z = -3}, uv = {x = 1, y = 0}},
                        {pos = {x = 0, y = 1, z = -3}, uv = {x = 0, y = 1}}})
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

  level.add("adder", "material")
  triangle("target")
  added = 0
  local function arm()
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      if added >= 2000 then return end
      added = added + 1
      if added % 2 == 0 then
        mat.adder:addTexture("diffuse", "pic.bmp")
      else
        obj.target:lightmap("pic.bmp")
      end
      arm()
    end
  end
  for _ = 1, 40 do arm() end
  collectgarbage("setpause", 1)
  level.load("references.qzl")
  level.load("stored.qzl")
  collectgarbage("setpause", 200)
  collectgarbage("collect")

  local f = io.open("result.txt", "w")
  f:write(string.format("added %d\n", added))
  local stored = 0
  for name in pairs(image) do
    if string.match(name, "^stored%d+$") then stored = stored + 1 end
  end
  f:write(string.format("stored images %d\n", stored))
  f:close()
  os.exit()
end
