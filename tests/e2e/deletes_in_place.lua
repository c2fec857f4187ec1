-- Deletes of every kind, each costing the same whatever the Level holds, leave what the script
-- sees as it was: in main() right after them, in the frames after in each pipeline, and in a
-- save loaded back. Materials, textures and lightmaps deleted keep their places until a save
-- closes them up; a polymesh deleted takes its instance's link and its copies' places along.
-- A texture and a lightmap added after deleted ones, whose places are still empty, are drawn.
-- A texture deleted in a frame, once the pipelines have drawn it (one that another material
-- shares, and a material's own with mat:deleteTexture), is no longer drawn.
-- Captures <pipeline>.frame.bmp after the deletes made in main(), <pipeline>.late.bmp after
-- "left" is deleted in a frame, and loaded.frame.bmp with the save loaded into a new Level.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("results.lua")
dofile("bmp_file.lua")
dofile("lightmap_quad.lua")
writeBmp("grey.bmp", 16, 16, 100, 100, 100)
writeBmp("dark.bmp", 16, 16, 60, 60, 60)
writeBmp("yellow.bmp", 16, 16, 255, 255, 0)
writeBmp("blue.bmp", 16, 16, 0, 0, 255)

local notes = {}
local function note(text) notes[#notes + 1] = text end

local function addMaterial(name, r, g, b)
  level.add(name, "material")
  local d = mat[name].diffuse
  d.r, d.g, d.b, d.a = r, g, b, 1
end

local function view()
  fog.color.r, fog.color.g, fog.color.b = 0, 0, 1
  fog.on = false
  camera.fly, camera.freeze = true, true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
end

function main()
  mouse.visible = false
  level.name = "scene"
  view()
  -- Materials before the ones drawn, deleted below: their places stay empty.
  for i = 1, 5 do addMaterial("early" .. i, 0, 0, 0) end
  addMaterial("green", 0, 1, 0)
  addMaterial("red", 1, 0, 0)
  lightmapQuad("left", -2.4)
  obj.left:material("green")
  obj.left:lightmap("dark.bmp")
  lightmapQuad("mid", 0)
  obj.mid:material("red")
  lightmapQuad("right", 2.4)
  obj.right:material("red")
  mat.red:addTexture("diffuse", "grey.bmp")
  level.copy("right", "twin")
  level.add("copyOf", "instance")
  obj.copyOf:link("mid")
  texture.add("spare", 4, 4, 3)

  for i = 1, 5 do material.delete("early" .. i) end
  level.delete("mid")
  level.delete("twin")
  texture.delete("grey")
  texture.delete("dark")
  texture.delete("spare")
  note("materials: " .. tostring(mat.early1) .. " " .. obj.left:material() .. " " .. obj.right:material())
  note("mid: " .. tostring(obj.mid) .. ", twin: " .. tostring(obj.twin))
  note("instance link: " .. tostring(obj.copyOf.pos.x))
  note("images: " .. tostring(image.grey) .. " " .. tostring(image.spare))
  addMaterial("white", 1, 1, 1)
  lightmapQuad("late", 0)
  obj.late.pos.y = 2
  obj.late:material("white")
  mat.white:addTexture("diffuse", "yellow.bmp")
  obj.late:lightmap("dark.bmp")
  -- Along the bottom: "sa" and "sb" share the file blue.bmp, "sc" has yellow.bmp; their
  -- colours show once their textures go.
  for _, q in ipairs({{"sa", -2.4, 1, 0, 1, "blue.bmp"}, {"sb", 2.4, 0, 0, 1, "blue.bmp"}, {"sc", 0, 0, 1, 1, "yellow.bmp"}}) do
    addMaterial(q[1], q[3], q[4], q[5])
    lightmapQuad(q[1], q[2])
    obj[q[1]].pos.y = -2
    obj[q[1]]:material(q[1])
    mat[q[1]]:addTexture("diffuse", q[6])
  end
  level.add("fresh", "mesh")
  note("a new polymesh takes: " .. obj.fresh:material())
  level.delete("fresh")
end

local pipelines = {"none", "list", "modern", "vbo"}

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  -- Frames 2 to 5 draw the scene in each pipeline; the capture is the next drawn frame.
  local p = pipelines[frame - 1]
  if p then
    engine.optimize = p
    engine.saveFramebuffer(p .. ".frame.bmp")
  elseif frame == 6 then
    level.delete("left")
    note("left: " .. tostring(obj.left))
    texture.delete("blue")
    mat.sc:deleteTexture("diffuse")
  end
  local q = pipelines[frame - 6]
  if q then
    engine.optimize = q
    engine.saveFramebuffer(q .. ".late.bmp")
  elseif frame == 11 then
    level.save("after.qzl", false)
    levelManager.new()
    level.name = "loaded"
    view()
    level.load("after.qzl")
    note("loaded: " .. obj.right:material() .. ", " .. tostring(obj.left) .. ", " .. tostring(mat.early1))
    engine.optimize = "modern"
    engine.saveFramebuffer("loaded.frame.bmp")
  elseif frame == 13 then
    endWithResults("notes.txt", notes)
  end
end
