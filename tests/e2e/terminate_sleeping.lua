-- A frame limit of one frame in eleven days: the limiter sleeps until SIGTERM ends the
-- sleep and the run. A finalizer prints while the script state closes after the loop.
keep = newproxy(true)
getmetatable(keep).__gc = function() print("finalizer printed after the loop") end

function main()
end

function perframe()
  if engine.frame == 5 then
    engine.limitFps = 1e-6
    local f = io.open("sleeping.txt", "w")
    f:write("sleeping")
    f:close()
  end
end
