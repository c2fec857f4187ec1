-- The panels example with real input: the pointer moved over the button and one quick click
-- (press and release between two frames) switch the lamp on. Slow frames make sure that both
-- events arrive within one frame, even on a loaded machine. The cursor is hidden so it covers
-- nothing.
dofile("driver_done.lua")
dofile("panels.lua")
engine.limitFps = 2

local over, lampOn = false, false

function perframe()
  time = 1
  fps = 60
  mouse.visible = false
  if engine.frame == 3 then print("ready") end
  if obj.button.mouseover and not over then
    over = true
    print("over the button")
  end
  if mouse.lDown and mouse.lUp then print("click in one frame") end
  if obj.lamp.color.g > 0.5 and not lampOn then
    lampOn = true
    engine.saveFramebuffer("on.bmp")
    print("lamp on")
  end
  endWhenDriverIsDone()
end
