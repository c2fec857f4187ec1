-- Start-up with the shipped programs in the working folder; a fog-coloured frame is
-- captured with glow on, as the engine starts. A file "minimum" in the working folder
-- switches every program stage off first.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
local flag = io.open("minimum")
engine.minimumHardwareDebug = flag ~= nil
if flag then flag:close() end
fog.color.r, fog.color.g, fog.color.b = 0.2, 0.4, 0.6

function main()
  mouse.visible = false
end

function perframe()
  if engine.frame == 5 then
    engine.saveFramebuffer("frame.bmp")
  elseif engine.frame == 7 then
    os.exit()
  end
end
