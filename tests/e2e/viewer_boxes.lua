-- Saves a level of three red boxes, boxes.qzl, and ends; the check then views it.
local function quad(mesh, a, b, c, d, normal)
  local function corner(p, u, v) return { pos = p, normal = normal, uv = { x = u, y = v } } end
  mesh:addPolygon({ corner(a, 0, 0), corner(b, 1, 0), corner(c, 1, 1) })
  mesh:addPolygon({ corner(a, 0, 0), corner(c, 1, 1), corner(d, 0, 1) })
end

local function box(mesh)
  local function p(x, y, z) return { x = x, y = y, z = z } end
  quad(mesh, p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), { x = 0, y = 0, z = 1 })
  quad(mesh, p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), { x = 0, y = 0, z = -1 })
  quad(mesh, p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), { x = 1, y = 0, z = 0 })
  quad(mesh, p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), { x = -1, y = 0, z = 0 })
  quad(mesh, p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), { x = 0, y = 1, z = 0 })
  quad(mesh, p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), { x = 0, y = -1, z = 0 })
end

function main()
  level.add("red", "material")
  mat.red.diffuse.r, mat.red.diffuse.g, mat.red.diffuse.b, mat.red.diffuse.a = 0.9, 0.1, 0.1, 1
  -- Far from the origin, where a camera left at its start would see none of them.
  for i, name in ipairs({ "left", "middle", "right" }) do
    level.add(name, "polymesh")
    box(obj[name])
    obj[name]:material("red")
    obj[name].pos.x, obj[name].pos.y, obj[name].pos.z = 200 + (i - 2) * 5, 40, -300
  end
  level.save("boxes.qzl", false)
  os.exit()
end
