-- Blur over a window of one grey (the fog colour, nothing else drawn) at blur sizes 0, 1, 3
-- and 40, one capture each: blur<size>.bmp. 301 x 203 is no multiple of 4 either way.
engine.window.size.x = 301
engine.window.size.y = 203
engine.widescreen.on = false
engine.glow.on = false
engine.blur.on = true
fog.color.r, fog.color.g, fog.color.b = 0.5, 0.5, 0.5

local sizes = {[3] = 0, [5] = 1, [7] = 3, [9] = 40}

function main()
  mouse.visible = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
end

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  -- Each size is set a frame before its capture.
  if sizes[frame + 1] then engine.blur.size = sizes[frame + 1] end
  if sizes[frame] then engine.saveFramebuffer("blur" .. sizes[frame] .. ".bmp") end
  if frame == 10 then os.exit() end
end
