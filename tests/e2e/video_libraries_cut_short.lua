-- The video example with a copy of libavcodec cut short after its headers first on the
-- library path (the check makes it): the clip's open fails, and the run goes on.
dofile("video.lua")

local examplePerframe = perframe

function perframe()
  examplePerframe()
  if engine.frame == 3 then
    local f = io.open("frames.txt", "w")
    f:write(tostring(engine.frame))
    f:close()
    os.exit()
  end
end
