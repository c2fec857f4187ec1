-- A 2 x 2 polymesh square facing the camera, centred at x, y (0 unless given) at z (-3 unless
-- given), with uv 0 to 1 across it, for the runs that lightmap or texture a polymesh:
--
--   dofile("lightmap_quad.lua")   -- the engine's dofile returns nothing: the global below
--   lightmapQuad("lit", 0)        -- level.add("lit", "mesh") with its two triangles
--   lightmapQuad("far", 3, 1.5, -6)
function lightmapQuad(name, x, y, z)
  y, z = y or 0, z or -3
  level.add(name, "mesh")
  local function corner(cx, cy, u, v)
    return {pos = {x = x + cx, y = y + cy, z = z}, normal = {x = 0, y = 0, z = 1}, uv = {x = u, y = v}}
  end
  local a, b, c, d = corner(-1, -1, 0, 0), corner(1, -1, 1, 0), corner(1, 1, 1, 1), corner(-1, 1, 0, 1)
  obj[name]:addPolygon({a, b, c})
  obj[name]:addPolygon({a, c, d})
end
