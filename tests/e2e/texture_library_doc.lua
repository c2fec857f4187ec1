-- The texture library writer that docs/tables.md gives (library_doc.lua, taken from it by the
-- check) packs two pictures; their plain files are then spoilt, so two panels over a black
-- 160 x 120 window find them in the library. Frame 5 is saved.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("bmp_file.lua")    -- writeBmp(name, w, h, r, g, b)
dofile("library_doc.lua") -- writeLibrary(library, files)

local function placed(name, x, file)
  level.add(name, "panel")
  obj[name].pos.x, obj[name].pos.y = x, -10
  obj[name]:load(file)
end

function main()
  mouse.visible = false
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  os.mkdir("pics")
  writeBmp("pics/red.bmp", 16, 16, 255, 0, 0)
  writeBmp("pics/blue.bmp", 32, 32, 0, 0, 255)
  writeLibrary("pack.qzt", {"pics/red.bmp", "pics/blue.bmp"})
  for _, name in ipairs({"pics/red.bmp", "pics/blue.bmp"}) do
    local f = assert(io.open(name, "wb"))
    f:write("no picture")
    f:close()
  end
  texture.loadLibrary("pack.qzt")
  placed("red", 10, "pics/red.bmp")
  placed("blue", 60, "pics/blue.bmp")
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 5 then
    engine.saveFramebuffer("library.bmp")
  elseif engine.frame >= 7 then
    os.exit()
  end
end
