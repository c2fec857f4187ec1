-- Finalizers that run while the script state closes at os.exit(): they print, raise and
-- write bound variables, all after the last frame.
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

function main()
end

function perframe()
  if engine.frame == 3 then
    os.exit()
  end
end
