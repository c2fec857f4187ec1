-- Lightmaps set by a script: "early" gets its lightmap in top-level code, before the window
-- and its GL context exist, "late" in main(). The lightmap is black in its left half and white
-- in its right half, so on the blue background each of them is black over its left half and
-- white over its right half in the frame saved at frame 3. "none" is given a file that does
-- not exist: it stays without a lightmap, unlit and white all over.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 1

local function quad(name, x)
  level.add(name, "mesh")
  local function corner(cx, cy, u, v)
    return {pos = {x = x + cx, y = cy, z = -3}, normal = {x = 0, y = 0, z = 1}, uv = {x = u, y = v}}
  end
  local a, b, c, d = corner(-1, -1, 0, 0), corner(1, -1, 1, 0), corner(1, 1, 1, 1), corner(-1, 1, 0, 1)
  obj[name]:addPolygon({a, b, c})
  obj[name]:addPolygon({a, c, d})
end

texture.add("half", 16, 16, 3)
for y = 0, 15 do
  for x = 0, 15 do
    local v = x < 8 and 0 or 1
    image.half:setValue(x, y, v, v, v)
  end
end
image.half:save("half.bmp")
quad("early", -2.4)
obj.early:lightmap("half.bmp")

function main()
  mouse.visible = false
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
  quad("late", 0)
  obj.late:lightmap("half.bmp")
  quad("none", 2.4)
  obj.none:lightmap("missing.bmp")
end

function perframe()
  if engine.frame == 3 then
    engine.saveFramebuffer("frame.bmp")
  elseif engine.frame == 4 then
    os.exit()
  end
end
