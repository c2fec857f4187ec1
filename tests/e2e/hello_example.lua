-- Runs the hello example for a few pinned frames and captures two of them.
dofile("hello.lua")

local examplePerframe = perframe

function perframe()
  time = 1
  fps = 60
  examplePerframe()
  if engine.frame == 10 then
    engine.saveFramebuffer("hello.bmp")
  elseif engine.frame == 20 then
    engine.saveFramebuffer("hello20.bmp")
  elseif engine.frame == 22 then
    os.exit()
  end
end
