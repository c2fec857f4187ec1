-- An empty scene with the cursor and the letterbox bars off: the whole frame is the fog
-- colour.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0.2, 0.4, 0.6

function main()
  mouse.visible = false
end

function perframe()
  if engine.frame == 5 then
    engine.saveFramebuffer("fog.bmp")
  elseif engine.frame == 7 then
    os.exit()
  end
end
