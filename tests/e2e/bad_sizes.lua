-- Sizes no memory or frame can hold, asked for by a script: the particle emitters and the
-- hair refuse their numbers (with a message each time), the sphere and the disk draw at
-- their ceiling of detail (one frame of it, slow under the sanitizer), and each
-- text panel without fonts says so once. The frames go on to frame 20.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

function main()
  camera.freeze = true
  level.add("rain", "particle")
  obj.rain.number = 2e9
  level.add("sparks", "particle2d")
  obj.sparks.number = 2^31
  level.add("ground", "mesh")
  level.add("grass", "hair")
  obj.grass.number = 2^31
  obj.grass:setObject("ground")
  level.add("ball", "sphere")
  obj.ball.detail.u = 1e9
  obj.ball.detail.v = 1e9
  obj.ball.pos.z = -5
  level.add("plate", "disk")
  obj.plate.detail.u = 1e30
  level.add("label", "textpanel")
  level.add("caption", "textpanel")
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then obj.grass.number = math.huge end
  -- One frame of a million quads shows the cap; more only cost minutes under the sanitizer.
  if engine.frame == 2 then obj.ball.visible = false end
  if engine.frame == 20 then
    endWithResults("numbers.txt", {obj.rain.number .. " " .. obj.sparks.number .. " " .. obj.grass.number})
  end
end
