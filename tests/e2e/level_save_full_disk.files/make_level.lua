-- The first run of level_save_full_disk: a.qzl, which stores a 128x128 red picture.
dofile("bmp_file.lua")  -- writeBmp(name, w, h, r, g, b)

function main()
  writeBmp("red.bmp", 128, 128, 255, 0, 0)
  level.add("red", "material")
  mat.red:addTexture("diffuse", "red.bmp")
  level.save("a.qzl", false)
  os.exit()
end
