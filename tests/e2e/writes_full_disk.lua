-- Every writer of the engine on a full disk (full/), a read-only one (ro/), a folder that does
-- not exist (missing/) and a plain folder (ok/): image:save as BMP and TGA,
-- imageTools.thumbnail and bmpAToTga, fileSerialize, level.save and engine.saveFramebuffer. The check
-- compares what was there before with what is there after, and reads the causes said.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

local folders = {"full", "ro", "missing", "ok"}

function main()
  mouse.visible = false
  texture.add("pic", 128, 128, 3)
  for y = 0, 127, 8 do
    for x = 0, 127 do
      image.pic:setValue(x, y, 0.2, 0.4, 0.6)
    end
  end
  image.pic:save("source.bmp")
  level.add("box", "mesh")
  obj.box:addPolygon({{pos = {x = -1, y = -1, z = -4}}, {pos = {x = 1, y = -1, z = -4}}, {pos = {x = 0, y = 1, z = -4}}})
  for _, folder in ipairs(folders) do
    image.pic:save(folder .. "/old.bmp")
    image.pic:save(folder .. "/old.tga")
    imageTools.thumbnail("source.bmp", folder .. "/thumb.bmp", 100)
    imageTools.bmpAToTga(1, 0, 0, "source.bmp", folder .. "/alpha.tga")
    local written, failure = pcall(function()
      fileSerialize({text = string.rep("x", 100000)}, folder .. "/saved.lua", "saved")
    end)
    print("fileSerialize " .. folder .. ": " .. (written and "written" or failure))
    level.save(folder .. "/level.qzl", false)
  end
  saved = nil
  dofile("ok/saved.lua")
  print("read back: " .. #saved.text)
end

function perframe()
  local folder = folders[engine.frame - 1]
  if folder then
    engine.saveFramebuffer(folder .. "/frame.bmp")
  elseif engine.frame > #folders + 1 then
    os.exit()
  end
end
