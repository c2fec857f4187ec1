-- Two script materials, r made before b, on two quads over a black background: once both
-- alphas drop to 0.5 both quads blend, r's (the Level's first material) like b's, and so does
-- a third quad that was never given a material (it has material 0, r).
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

local function quad(name, x)
  level.add(name, "mesh")
  local function corner(cx, cy)
    return {pos = {x = x + cx, y = cy, z = -3}, normal = {x = 0, y = 0, z = 1}}
  end
  local a, b, c, d = corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)
  obj[name]:addPolygon({a, b, c})
  obj[name]:addPolygon({a, c, d})
end

function main()
  mouse.visible = false
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  material.add("r")
  material.add("b")
  mat.r.diffuse.r, mat.r.diffuse.a = 1, 1
  mat.b.diffuse.b, mat.b.diffuse.a = 1, 1
  quad("red", -2.4)
  quad("plain", 0)
  quad("blue", 2.4)
  obj.red:material("r")
  obj.blue:material("b")
end

function perframe()
  if engine.frame == 2 then
    mat.r.diffuse.a = 0.5
    mat.b.diffuse.a = 0.5
  elseif engine.frame == 4 then
    engine.saveFramebuffer("frame.bmp")
  elseif engine.frame == 5 then
    os.exit()
  end
end
