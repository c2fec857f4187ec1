-- Runs the level example for a few pinned frames, notes where its walking camera is and
-- captures a frame.
dofile("level.lua")

local examplePerframe = perframe

function perframe()
  time = 1
  fps = 60
  examplePerframe()
  if engine.frame == 30 then
    local f = io.open("camera.txt", "w")
    f:write(string.format("%.2f %.2f %.2f %.2f %.2f\n", camera.pos.x, camera.pos.y, camera.pos.z,
      camera.rot.x, camera.rot.y))
    f:close()
    engine.saveFramebuffer("level.bmp")
  elseif engine.frame == 32 then
    os.exit()
  end
end
