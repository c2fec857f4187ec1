-- Runs the panels example for a few pinned frames: a capture with the lamp off, then the
-- mouse over the button and a click on it, and a capture with the lamp on. The cursor is
-- hidden so it covers nothing.
dofile("panels.lua")

-- The example needs nothing each frame: all it does happens in its click handler.
function perframe()
  time = 1
  fps = 60
  mouse.visible = false
  local frame = engine.frame
  if frame >= 8 then mouse.pos.x, mouse.pos.y = 200, -520 end
  if frame == 6 then
    engine.saveFramebuffer("off.bmp")
  elseif frame == 8 then
    mouse.lDown = true
  elseif frame == 14 then
    engine.saveFramebuffer("on.bmp")
  elseif frame == 16 then
    os.exit()
  end
end
