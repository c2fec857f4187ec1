-- A panel's picture loaded again over a black 320 x 240 window: the new picture is shown at
-- its size, and a load that fails leaves the panel as it was, before its first draw and
-- after it; the same for the mouseover picture of a panel under the mouse. Frames 4, 8 and
-- 12 are saved after the loads of main(), frame 6 and frame 10.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("bmp_file.lua")  -- writeBmp(name, w, h, r, g, b)

local function placed(name, x)
  level.add(name, "panel")
  obj[name].pos.x, obj[name].pos.y = x, -10
  return obj[name]
end

function main()
  mouse.visible = false
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  writeBmp("red.bmp", 16, 16, 255, 0, 0)
  writeBmp("blue.bmp", 32, 32, 0, 0, 255)
  writeBmp("green.bmp", 16, 16, 0, 255, 0)

  placed("again", 10):load("red.bmp")
  -- A failed load before the first draw: the picture stays red.
  local early = placed("early", 100)
  early:load("red.bmp")
  early:load("nosuch.bmp")
  local hover = placed("hover", 200)
  hover:load("green.bmp")
  hover:loadMouseover("red.bmp")
end

local steps = {
  [4] = function() engine.saveFramebuffer("first.bmp") end,
  [6] = function()
    obj.again:load("blue.bmp")
    obj.hover:loadMouseover("blue.bmp")
  end,
  [8] = function() engine.saveFramebuffer("second.bmp") end,
  [10] = function()
    obj.again:load("nosuch.bmp")
    obj.hover:loadMouseover("nosuch.bmp")
  end,
  [12] = function() engine.saveFramebuffer("failed.bmp") end,
}

function perframe()
  time = 1
  fps = 60
  mouse.pos.x, mouse.pos.y = 205, -15
  local step = steps[engine.frame]
  if step then step() end
  if engine.frame >= 13 then os.exit() end
end
