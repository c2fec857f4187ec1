-- mouse.pos follows the pointer that another client moves into the window (a warp: no button
-- event comes with it). Each new position is logged; the driver ends the run.
dofile("driver_done.lua")
engine.title = "pointer"
engine.window.size.x = 640
engine.window.size.y = 480
engine.widescreen.on = false
engine.limitFps = 60

local x, y

function main()
  camera.fly = true
  camera.freeze = true
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then print("ready") end
  if mouse.pos.x ~= x or mouse.pos.y ~= y then
    x, y = mouse.pos.x, mouse.pos.y
    print("pos " .. x .. " " .. y)
  end
  endWhenDriverIsDone()
end
