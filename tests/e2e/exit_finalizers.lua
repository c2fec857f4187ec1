-- Finalizers that run while the script state closes: they print, raise and write bound
-- variables, all after the last frame. The run ends as ending.txt says: by os.exit() (the
-- default), or, once running.txt is written, by the driver closing the window or sending
-- SIGTERM.
local function finalizer(body)
  local p = newproxy(true)
  getmetatable(p).__gc = body
  return p
end

keep = {
  finalizer(function() print("finalizer printed at exit") end),
  finalizer(function()
    engine.title = "written at exit"
    engine.limitFps = 5
    print(engine.title .. " and read back")
  end),
  finalizer(function() error("finalizer raised at exit") end),
}

-- Garbage whose finalizer raises, still waiting for a collection at the end.
do
  local lost = newproxy(true)
  getmetatable(lost).__gc = function() error("garbage finalizer raised at exit") end
end

-- A finalizer that arms another like itself each time it runs: the end must not wait for it.
local function rearm()
  local p = newproxy(true)
  getmetatable(p).__gc = function() rearm() error("rearmed finalizer raised") end
end
rearm()

-- A metatable given with debug.setmetatable.
kept = newproxy()
debug.setmetatable(kept, {__gc = function() error("set finalizer raised at exit") end})

local f = io.open("ending.txt")
local ending = f and f:read("*l") or "exit"
if f then f:close() end

engine.title = "finalizers"

function main()
  collectgarbage("stop")
end

function perframe()
  if engine.frame == 3 then
    if ending == "exit" then os.exit() end
    local out = io.open("running.txt", "w")
    out:write("running")
    out:close()
  end
end
