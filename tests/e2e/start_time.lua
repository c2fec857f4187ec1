-- The time factor over the first frames, until a few frames after the first frame rate is
-- measured (or 400 frames on a machine too slow to measure one): each frame's number, fps
-- and time go to times.txt.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local lines = {}
local measured = 0

function main() end

function perframe()
  lines[#lines + 1] = string.format("%d %.9g %.9g", engine.frame, fps, time)
  if fps > 0 then measured = measured + 1 end
  if measured >= 3 or engine.frame >= 400 then
    endWithResults("times.txt", lines)
  end
end
