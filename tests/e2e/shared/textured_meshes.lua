-- Fills the current Level for the runs that save a level file of many textured polymeshes:
--
--   dofile("textured_meshes.lua")   -- the engine's dofile returns nothing: the global below
--   addTexturedMeshes(40)           -- material "wood" (wood.bmp), triangles m1 to m40
function addTexturedMeshes(count)
  writeBmp("wood.bmp", 16, 16, 160, 110, 60)
  level.add("wood", "material")
  mat.wood:addTexture("diffuse", "wood.bmp")
  for i = 1, count do
    local name = "m" .. i
    level.add(name, "mesh")
    obj[name]:addPolygon({{pos = {x = i, y = 0, z = -20}, uv = {x = 0, y = 0}},
                          {pos = {x = i + 1, y = 0, z = -20}, uv = {x = 1, y = 0}},
                          {pos = {x = i, y = 1, z = -20}, uv = {x = 0, y = 1}}})
    obj[name]:material("wood")
  end
end
