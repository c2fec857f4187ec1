-- A texture added by a script is saved with its pixels (level.save(file, false)): the pixels
-- are read back from the texture's file, one grey value.
engine.window.size.x = 320
engine.window.size.y = 240

function main()
  mouse.visible = false
  texture.add("wall", 16, 16, 3)
  for y = 0, 15 do
    for x = 0, 15 do
      image.wall:setValue(x, y, 0.6, 0.6, 0.6)
    end
  end
  image.wall:save("wall.bmp")
  material.add("m")
  mat.m:addTexture("diffuse", "wall.bmp")
  level.save("embed.qzl", false)
  os.exit()
end
