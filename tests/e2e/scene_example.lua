-- Runs the scene example for a few pinned frames and captures one of them.
dofile("scene.lua")

local examplePerframe = perframe

function perframe()
  time = 1
  fps = 60
  examplePerframe()
  if engine.frame == 10 then
    engine.saveFramebuffer("scene.bmp")
  elseif engine.frame == 12 then
    os.exit()
  end
end
