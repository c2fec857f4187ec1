-- Captures frames of a 301 x 200 window to BMP, TGA and an unsupported type, then
-- pauses and captures the paused frame; the driver ends the run.
engine.window.size.x = 301
engine.window.size.y = 200
-- A black background (the fog colour) around the cursor.
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

function main()
end

local captures = {
  [3] = "cap.bmp",
  [4] = "cap.tga",
  [5] = "cap.png",
}

function perframe()
  -- The software cursor, a white 32 x 32 square, near the top-left corner.
  mouse.pos.x = 10
  mouse.pos.y = -10
  local path = captures[engine.frame]
  if path then
    engine.saveFramebuffer(path)
  elseif engine.frame == 6 then
    engine.pause()
    engine.saveFramebuffer("paused.bmp")
  end
end
