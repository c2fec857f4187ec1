-- Builds a small scene with a script and saves it as a level file, scene.qzl, beside
-- this script; then ends. Run it again after a change to make the file anew:
--   scripts/run.sh examples/level/make_level.lua
-- Then look at the level on its own (arrow keys and the mouse move the camera):
--   scripts/run.sh examples/level/scene.qzl
-- or from a script that loads it: examples/level/level.lua.

engine.title = "make level"

-- One quad as two triangles, facing `normal`.
local function quad(mesh, a, b, c, d, normal)
  local function corner(p, u, v) return { pos = p, normal = normal, uv = { x = u, y = v } } end
  mesh:addPolygon({ corner(a, 0, 0), corner(b, 1, 0), corner(c, 1, 1) })
  mesh:addPolygon({ corner(a, 0, 0), corner(c, 1, 1), corner(d, 0, 1) })
end

-- An axis-aligned box of half size s around the mesh's own origin.
local function box(mesh, s)
  local function p(x, y, z) return { x = x * s, y = y * s, z = z * s } end
  quad(mesh, p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), { x = 0, y = 0, z = 1 })
  quad(mesh, p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), { x = 0, y = 0, z = -1 })
  quad(mesh, p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), { x = 1, y = 0, z = 0 })
  quad(mesh, p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), { x = -1, y = 0, z = 0 })
  quad(mesh, p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), { x = 0, y = 1, z = 0 })
  quad(mesh, p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), { x = 0, y = -1, z = 0 })
end

local function material(name, r, g, b)
  level.add(name, "material")
  mat[name].diffuse.r, mat[name].diffuse.g, mat[name].diffuse.b, mat[name].diffuse.a = r, g, b, 1
end

function main()
  -- Materials first: a polymesh added to a Level without any would get a "default" one.
  material("ground", 0.55, 0.55, 0.5)
  material("red", 0.9, 0.2, 0.2)
  material("blue", 0.2, 0.3, 0.9)

  -- The floor the boxes stand on. It collides: a walking camera stands on it instead of
  -- falling through.
  level.add("floor", "polymesh")
  quad(obj.floor, { x = -20, y = -1, z = 10 }, { x = 20, y = -1, z = 10 }, { x = 20, y = -1, z = -40 },
    { x = -20, y = -1, z = -40 }, { x = 0, y = 1, z = 0 })
  obj.floor:material("ground")
  obj.floor.collide = true

  for i, name in ipairs({ "left", "middle", "right" }) do
    level.add(name, "polymesh")
    box(obj[name], 1)
    obj[name].pos.x = (i - 2) * 4
    obj[name].pos.z = -12
    obj[name].rot.y = i * 20
    obj[name]:material(i == 2 and "blue" or "red")
  end

  level.add("lamp", "pointlight")
  obj.lamp.pos.y = 8
  obj.lamp.pos.z = -8
  level.add("marker", "null")
  obj.marker.pos.z = -12

  -- Textures (none here) would be written with their pixels: the file stands alone.
  level.save("scene.qzl", false)
  os.exit()
end
