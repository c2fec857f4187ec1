-- A thumbnail made in main(), before the first frame has set any GL state of its own, and the
-- same thumbnail made in perframe(): both are the picture, an orange square.
engine.window.size.x = 320
engine.window.size.y = 240

function main()
  mouse.visible = false
  texture.add("square", 16, 16, 3)
  for y = 0, 15 do
    for x = 0, 15 do
      image.square:setValue(x, y, 1, 0.5, 0)
    end
  end
  image.square:save("square.bmp")
  imageTools.thumbnail("square.bmp", "from_main.bmp", 16)
end

function perframe()
  if engine.frame == 2 then
    imageTools.thumbnail("square.bmp", "from_perframe.bmp", 16)
    os.exit()
  end
end
