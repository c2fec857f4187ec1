-- Lightmaps set by a script: "early" gets its lightmap in top-level code, before the window
-- and its GL context exist, "late" in main(). The lightmap is black in its left half and white
-- in its right half, so on the blue background each of them is black over its left half and
-- white over its right half in the frame saved at frame 3. "none" is given a file that does
-- not exist: it stays without a lightmap, unlit and white all over.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 1

dofile("lightmap_quad.lua")

texture.add("half", 16, 16, 3)
for y = 0, 15 do
  for x = 0, 15 do
    local v = x < 8 and 0 or 1
    image.half:setValue(x, y, v, v, v)
  end
end
image.half:save("half.bmp")
lightmapQuad("early", -2.4)
obj.early:lightmap("half.bmp")

function main()
  mouse.visible = false
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
  lightmapQuad("late", 0)
  obj.late:lightmap("half.bmp")
  lightmapQuad("none", 2.4)
  obj.none:lightmap("missing.bmp")
end

function perframe()
  if engine.frame == 3 then
    engine.saveFramebuffer("frame.bmp")
  elseif engine.frame == 4 then
    os.exit()
  end
end
