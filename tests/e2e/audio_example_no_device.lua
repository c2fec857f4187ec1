-- Runs the audio example without a sound device for a few pinned frames and captures one.
dofile("audio.lua")

local examplePerframe = perframe

function perframe()
  time = 1
  fps = 60
  examplePerframe()
  if engine.frame == 10 then
    engine.saveFramebuffer("audio.bmp")
  elseif engine.frame == 12 then
    os.exit()
  end
end
