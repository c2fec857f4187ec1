-- Adds a polymesh of one triangle in front of the camera, for the runs that need objects:
--
--   dofile("triangle.lua")   -- the engine's dofile returns nothing: the global below
--   addTriangle("m1")
function addTriangle(name)
  level.add(name, "mesh")
  obj[name]:addPolygon({{pos = {x = -1, y = -1, z = -3}, uv = {x = 0, y = 0}},
                        {pos = {x = 1, y = -1, z = -3}, uv = {x = 1, y = 0}},
                        {pos = {x = 0, y = 1, z = -3}, uv = {x = 0, y = 1}}})
end
