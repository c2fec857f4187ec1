-- A click handler that moves the 2D layer past the glow (engine.glow.panels from true to
-- false) runs once for one press: the frame picks the panels once, where it read the setting
-- as it began. Real input: the pointer onto the button and one click.
dofile("driver_done.lua")
dofile("panels.lua")
engine.limitFps = 2
engine.glow.panels = true

local runs = 0
local over, reported = false, false
local exampleMain = main
function main()
  exampleMain()
  local clicked = obj.button.onMouseLDown
  obj.button.onMouseLDown = function()
    runs = runs + 1
    engine.glow.panels = not engine.glow.panels
    print("handler run " .. runs)
    clicked()
  end
end

function perframe()
  time = 1
  fps = 60
  mouse.visible = false
  if engine.frame == 3 then print("ready") end
  if obj.button.mouseover and not over then
    over = true
    print("over the button")
  end
  if runs > 0 and not reported then
    reported = true
    print("handler runs in the frame of the click: " .. runs)
  end
  endWhenDriverIsDone()
end
