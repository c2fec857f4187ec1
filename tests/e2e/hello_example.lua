-- Runs the hello example for a few frames and captures one of them.
dofile("hello.lua")

local examplePerframe = perframe

function perframe()
  examplePerframe()
  if engine.frame == 10 then
    engine.saveFramebuffer("hello.bmp")
  elseif engine.frame == 12 then
    os.exit()
  end
end
