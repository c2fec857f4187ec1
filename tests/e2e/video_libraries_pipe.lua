-- The video example with a named pipe under the name of libavcodec first on the
-- library path (the check makes it): the clip's open fails, and the run goes on.
dofile("example_run.lua")
runExample("video.lua", 3, {[3] = function()
  local f = io.open("frames.txt", "w")
  f:write(tostring(engine.frame))
  f:close()
end})
