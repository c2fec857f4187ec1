-- A first scene: the software cursor circles the window, changing its colour.
-- Close the window to end.

engine.title = "hello"
engine.window.size.x = 800
engine.window.size.y = 600
-- At most 60 frames a second: the engine sleeps out the rest of each frame instead of
-- drawing as fast as it can.
engine.limitFps = 60

-- The fog colour is also the background colour.
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

local angle = 0

function main()
  mouse.virtual = true
  mouse.visible = true
end

function perframe()
  -- `time` scales per-frame motion to 60 frames per second.
  angle = angle + 0.03 * time
  local width, height = engine.window.size.x, engine.window.size.y
  local radius = math.min(width, height) * 0.3

  -- Window pixels: y runs from 0 at the top down to minus the height.
  mouse.pos.x = width / 2 + radius * math.cos(angle) - 16
  mouse.pos.y = -height / 2 + radius * math.sin(angle) + 16

  mouse.color.r = 0.5 + 0.5 * math.sin(angle)
  mouse.color.g = 0.5 + 0.5 * math.sin(angle + 2.1)
  mouse.color.b = 0.5 + 0.5 * math.sin(angle + 4.2)
  mouse.color.a = 1
end
