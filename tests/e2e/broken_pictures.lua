-- One picture file whose header reads and whose pixels do not (cut.bmp), given to every
-- function that reads a picture, and the image tools' other ways to fail: each failure is said
-- once, with what is wrong, by the call or, for the pictures read when they are first drawn, by
-- that draw.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false
dofile("results.lua")
dofile("bmp_file.lua")

function main()
  mouse.visible = false
  writeBmp("whole.bmp", 8, 8, 255, 0, 0)
  local f = assert(io.open("whole.bmp", "rb"))
  local bytes = f:read("*a")
  f:close()
  f = assert(io.open("cut.bmp", "wb"))
  f:write(bytes:sub(1, 100))
  f:close()

  level.add("stone", "material")
  level.add("quad", "mesh")
  obj.quad:addPolygon({{pos = {x = -1, y = -1, z = -4}}, {pos = {x = 1, y = -1, z = -4}}, {pos = {x = 0, y = 1, z = -4}}})
  level.add("panel", "panel")
  level.add("sparks", "particle")
  level.add("dust", "particle2d")
  level.add("grass", "hair")
  level.add("thumbs", "thumbnails")
  level.add("video", "videopanel")

  texture.load("cut.bmp", "cut")
  mat.stone:addTexture("diffuse", "cut.bmp")
  mat.stone:addTexture("bump", "cut.bmp")
  obj.quad:lightmap("cut.bmp")
  obj.panel:load("cut.bmp")
  mouse.load("cut.bmp")
  obj.sparks:load("cut.bmp")
  obj.dust:load("cut.bmp")
  obj.grass:loadWindMap("cut.bmp")
  obj.thumbs:add("cut.bmp")
  obj.video:load(1, "picture:cut.bmp")
  imageTools.bmpAToTga(1, 0, 0, "cut.bmp", "alpha.tga")
  imageTools.thumbnail("cut.bmp", "thumb.bmp", 16)
  imageTools.thumbnail("none.bmp", "thumb.bmp", 16)
  imageTools.thumbnail("whole.bmp", "thumb.bmp", 200)
end

function perframe()
  if engine.frame == 5 then endWithResults("results.txt", {"ended"}) end
end
