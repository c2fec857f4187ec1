-- Two clips play while their files fail under them: one is cut short, the other written over
-- in its middle (each through a handle of its own, as another program would). Each panel
-- stops with one line saying why, and the run goes on.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("avi_clip.lua")

local function logHas(text)
  local f = io.open("logs/video.log")
  if not f then return false end
  local all = f:read("*a")
  f:close()
  return all:find(text, 1, true) ~= nil
end

local started, written

function main()
  started = os.time()
  writeAviClip("cut.avi", 64, 48, 12, 25)
  writeAviClip("over.avi", 64, 48, 12, 25)
  level.add("cut", "videopanel")
  level.add("over", "videopanel")
  obj.cut:load(1, "file:cut.avi")
  obj.over:load(1, "file:over.avi")
end

local failedAt
function perframe()
  -- Two seconds on, the writes change the files' times, whatever the clock's tick.
  if not written and os.time() >= started + 2 then
    written = engine.frame
    local f = io.open("cut.avi", "rb")
    local head = f:read(20000)
    f:close()
    f = io.open("cut.avi", "wb")
    f:write(head)
    f:close()
    f = io.open("over.avi", "r+b")
    f:seek("set", 30000)
    f:write(string.rep("x", 40000))
    f:close()
  end
  if written and not failedAt and engine.frame % 10 == 0 and
     logHas("Failed To Play AVI Stream 'cut.avi'") and logHas("Failed To Play AVI Stream 'over.avi'") then
    failedAt = engine.frame
  end
  -- Some frames after both failed: no more lines come.
  if (failedAt and engine.frame > failedAt + 30) or engine.frame > 100000 then os.exit() end
end
