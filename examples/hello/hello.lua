-- A textured box turning under a lamp, and text in the examples' font. Close to end.
engine.title = "hello"
engine.window.size.x, engine.window.size.y = 800, 600
engine.limitFps = 60             -- the engine sleeps out the rest of each frame
engine.widescreen.on = false     -- the whole window, without letterbox bars
fog.color.r, fog.color.g, fog.color.b = 0.08, 0.1, 0.16   -- the background colour
-- The box's picture: a chequer in a dark frame, saved beside this script.
texture.add("crate", 64, 64, 3)
for y = 0, 63 do
  for x = 0, 63 do
    local v = (math.floor(x / 13) + math.floor(y / 13)) % 2 == 0 and 1 or 0.7
    if x < 5 or y < 5 or x > 58 or y > 58 then v = 0.35 end
    image.crate:setValue(x, y, v, v * 0.75, v * 0.45)
  end
end
image.crate:save("crate.bmp")

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true   -- the camera stays at the origin, looking down -z
  level.ambient.r, level.ambient.g, level.ambient.b = 0.3, 0.3, 0.35
  level.add("crate", "material")
  mat.crate:addTexture("diffuse", "crate.bmp")
  level.load("box.obj")                    -- a cube of six quads, named "box"
  obj.box:material("crate")
  obj.box.pos.z = -3.5
  level.add("lamp", "pointlight")
  obj.lamp.pos.x, obj.lamp.pos.y, obj.lamp.pos.z = -4, 5, 2
  text.loadFont("mono", "../fonts/dejavu-sans-mono-32.qzf")
  level.add("greeting", "textpanel")
  obj.greeting:text("HELLO WORLD")
  obj.greeting.align = "center"            -- centred on its position
  obj.greeting.pos.x, obj.greeting.pos.y = 400, -530
  obj.greeting.color.r, obj.greeting.color.g, obj.greeting.color.b = 1, 0.9, 0.6
end

function perframe()   -- `time` scales the turn to 60 frames a second
  obj.box.rot.y, obj.box.rot.x = obj.box.rot.y + 1 * time, obj.box.rot.x + 0.4 * time
end
