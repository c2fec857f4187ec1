-- What the engine loads, it saves and loads back. a.qzl holds its pictures (a 4x4 red texture
-- and a 4x4 grey lightmap) and refers to a 4096x2 blue picture, which no level file can store.
-- Loaded and saved with its pictures as files into out/ (where the user already has a file
-- a0.tga), the stored pictures become picture files beside out/b.qzl, which loads back drawn
-- as a.qzl was (saved.bmp, b.bmp). A stored picture whose level file was cut short can be neither
-- written nor stored: that save is refused, with why on the terminal.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("bmp_file.lua")  -- writeBmp(name, w, h, r, g, b)

local function view()
  fog.color.r, fog.color.g, fog.color.b = 0, 0, 0
  fog.on = false
  camera.fly, camera.freeze = true, true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
end

-- quad(name, x): a 2 x 2 square facing the camera at z = -6, centred at x.
dofile("lightmap_quad.lua")
local function quad(name, x) lightmapQuad(name, x, 0, -6) end

local function loadInto(name, file)
  level.name = name
  levelManager.new()
  level.name = "loaded " .. name
  view()
  level.load(file)
end

function main()
  mouse.visible = false
  writeBmp("red.bmp", 4, 4, 255, 0, 0)
  writeBmp("grey.bmp", 4, 4, 128, 128, 128)
  writeBmp("big.bmp", 4096, 2, 0, 0, 255)
  local mine = assert(io.open("out/a0.tga", "wb"))
  mine:write("mine")
  mine:close()

  view()
  level.add("plain", "material")
  level.add("red", "material")
  mat.red:addTexture("diffuse", "red.bmp")
  quad("textured", -3)
  obj.textured:material("red")
  quad("lit", 0)
  obj.lit:lightmap("grey.bmp")
  level.add("big", "material")
  mat.big:addTexture("diffuse", "big.bmp")
  quad("wide", 3)
  obj.wide:material("big")
  level.save("a.qzl", false)
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then
    engine.saveFramebuffer("saved.bmp")
    loadInto("built", "a.qzl")
  elseif engine.frame == 4 then
    level.save("out/b.qzl", true)
    loadInto("a", "out/b.qzl")
  elseif engine.frame == 6 then
    engine.saveFramebuffer("b.bmp")
    loadInto("b", "a.qzl")
    -- The level file cut short: its pixels are no longer there to read.
    local cut = assert(io.open("a.qzl", "wb"))
    cut:write("QZL2")
    cut:close()
    level.save("c.qzl", true)
  elseif engine.frame == 7 then
    os.exit()
  end
end
