-- Resizes the open window in place from main(), then captures a frame at the new size.
engine.window.size.x = 400
engine.window.size.y = 300
-- Before the first window, apply does nothing: the window opens at 400 x 300.
engine.window.apply()
dofile("results.lua")

function main()
  local f = io.open("first.txt", "w")
  f:write(engine.window.size.x .. "x" .. engine.window.size.y)
  f:close()
  engine.window.size.x = 640
  engine.window.size.y = 480
  engine.window.apply()
end

function perframe()
  if engine.frame == 3 then
    engine.saveFramebuffer("applied.bmp")
  elseif engine.frame == 5 then
    endWithResults("applied.txt", {engine.window.size.x .. "x" .. engine.window.size.y})
  end
end
