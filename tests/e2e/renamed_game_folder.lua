-- The game's folder is renamed while the game runs in it (an update moving game/ to
-- game.old/): the check renames it once the script says it is ready and then leaves the file
-- "renamed" in it. After that, relative names still lead into the renamed folder: a texture
-- and a level load from it, a level, a picture, a frame and a serialized table are saved into
-- it, beside what Lua's io writes there.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false

dofile("results.lua")
dofile("bmp_file.lua")

local results = {}

local function exists(file)
  local f = io.open(file, "rb")
  if f then f:close() end
  return f ~= nil
end

function main()
  camera.freeze = true
  mouse.visible = false
  writeBmp("pics/red.bmp", 2, 2, 255, 0, 0)
  level.add("quad", "mesh")
  obj.quad:addPolygon({{pos = {x = -1, y = -1, z = -4}}, {pos = {x = 1, y = -1, z = -4}}, {pos = {x = 0, y = 1, z = -4}}})
  local f = assert(io.open("ready.txt", "w"))
  f:write("ready\n")
  f:close()
end

local step = "waiting"
local frames = 0

function perframe()
  frames = frames + 1
  if step == "waiting" then
    if exists("renamed") then step = "renamed" end
    return
  end
  if step == "renamed" then
    results[#results + 1] = "texture.load " .. tostring(texture.load("pics/red.bmp", "red"))
    results[#results + 1] = "image.red " .. tostring(image.red ~= nil and image.red.size.x)
    level.add("stone", "material")
    mat.stone:addTexture("diffuse", "pics/red.bmp")
    obj.quad:material("stone")
    level.save("saved.qzl", true)
    image.red:save("red-copy.bmp")
    fileSerialize({x = 1}, "table.lua", "savedTable")
    engine.saveFramebuffer("frame.bmp")
    local f = assert(io.open("io.txt", "w"))
    f:write("written by io\n")
    f:close()
    level.load("saved.qzl")
    results[#results + 1] = "level.load " .. tostring(obj.quad0 ~= nil)
    print("a line after the rename")
    step = "saving frame"
    frames = 0
    return
  end
  if frames == 3 then endWithResults("results.txt", results) end
end
