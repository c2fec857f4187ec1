-- engine.limitFps 40 while each frame's script work takes 10 ms (a sleep, so that a busy
-- machine does not stretch it): the work counts against the frame's period of 25 ms. Limited
-- and free frames (limitFps 0) take turns, so that each limited frame has free neighbours that
-- show what a frame takes on this machine at that moment; frames.txt gets each frame's number,
-- kind and milliseconds, after ten to settle.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local settle, last = 10, 130
local starts = {}

function main()
end

function perframe()
  local n = engine.frame
  starts[n] = socket.gettime()
  if n > last then
    local lines = {}
    for i = settle, last do
      lines[#lines + 1] = string.format("%d %s %.2f", i, i % 2 == 0 and "limited" or "free", (starts[i + 1] - starts[i]) * 1000)
    end
    endWithResults("frames.txt", lines)
  end
  engine.limitFps = n % 2 == 0 and 40 or 0
  socket.sleep(0.010)
end
