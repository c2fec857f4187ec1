-- A lightmap's picture brought back by a save (which lists it under the lightmap's name) and
-- then deleted with texture.delete. "near" is deleted in its own Level: its lightmap goes
-- with the picture and its quad is white. "far" is deleted while another Level is current:
-- its lightmap stays and is drawn, saved again from its file, and released with its Level
-- by levelManager.delete. Captures: near.frame.bmp after the deletes, far.frame.bmp with the
-- lightmap that stayed, loaded.frame.bmp with the file saved after the delete loaded back.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("bmp_file.lua")
dofile("lightmap_quad.lua")
writeBmp("near.bmp", 16, 16, 100, 100, 100)
writeBmp("far.bmp", 16, 16, 100, 100, 100)

local function view()
  fog.color.r, fog.color.g, fog.color.b = 0, 0, 1
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
end

local function note(text)
  local f = assert(io.open("steps.txt", "a"))
  f:write(text, "\n")
  f:close()
end

function main()
  mouse.visible = false
  level.name = "near"
  view()
  lightmapQuad("near", -2.4)
  obj.near:lightmap("near.bmp")
  lightmapQuad("plain", 2.4)
  levelManager.new()
  level.name = "far"
  view()
  lightmapQuad("far", 0)
  obj.far:lightmap("far.bmp")
end

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  if frame == 2 then
    -- "far" has been drawn: its picture went up and its pixels were released.
    level.save("far.qzl", false)
    levelManager.show("near")
    level.save("near.qzl", false)
    texture.delete("near")
    note("near deleted: " .. tostring(image.near == nil))
    texture.delete("far")
    note("far deleted: " .. tostring(image.far == nil))
  elseif frame == 3 then
    engine.saveFramebuffer("near.frame.bmp")
  elseif frame == 4 then
    levelManager.show("far")
  elseif frame == 5 then
    engine.saveFramebuffer("far.frame.bmp")
    level.save("far2.qzl", false)
  elseif frame == 6 then
    levelManager.show("near")
    levelManager.delete("far")
    local names = levelManager.list()
    note("levels: " .. tostring(names[0]) .. " " .. tostring(names[1]))
    level.load("far2.qzl")
  elseif frame == 7 then
    engine.saveFramebuffer("loaded.frame.bmp")
  elseif frame == 8 then
    os.exit()
  end
end
