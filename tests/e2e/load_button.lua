-- A "load level" button with real input: its press handler loads a level file of 40
-- polymeshes, whose progress redraws the 2D layer (loadProgress on) several times. One press
-- runs the handler once, from the frame's own pick; the progress draws run none, and the
-- frames go on after the load.
dofile("driver_done.lua")
engine.title = "load_button"
engine.window.size.x = 800
engine.window.size.y = 600
engine.widescreen.on = false
engine.limitFps = 2

local presses, loads, progress, over = 0, 0, 0, false

function loadProgress() progress = progress + 1 end

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  for i = 1, 40 do
    local name = "m" .. i
    level.add(name, "mesh")
    obj[name]:addPolygon({{pos = {x = i, y = 0, z = -20}}, {pos = {x = i + 1, y = 0, z = -20}},
                          {pos = {x = i, y = 1, z = -20}}})
  end
  level.save("big.qzl", false)
  for i = 1, 40 do level.delete("m" .. i) end

  level.add("loadButton", "panel")
  obj.loadButton.pos.x, obj.loadButton.pos.y = 120, -500
  obj.loadButton.scale.x, obj.loadButton.scale.y = 160, 48
  obj.loadButton.clickable = true
  obj.loadButton.onMouseLDown = function()
    presses = presses + 1
    print("press " .. presses)
    level.load("big.qzl")
    loads = loads + 1
    print(string.format("loaded %d: m40 %s, progress %s", loads, type(obj.m40), progress > 0 and "shown" or "none"))
  end
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then print("ready") end
  if obj.loadButton.mouseover and not over then
    over = true
    print("over the button")
  end
  if loads > 0 then print("frame after the load: " .. engine.frame) end
  endWhenDriverIsDone()
end
