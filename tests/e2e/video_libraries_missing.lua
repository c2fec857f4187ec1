-- The video example with a video library that does not load (the check puts a file that is
-- no library first on the library path): the clip's open fails, and the run goes on.
dofile("video.lua")

local examplePerframe = perframe

function perframe()
  examplePerframe()
  if engine.frame == 3 then os.exit() end
end
