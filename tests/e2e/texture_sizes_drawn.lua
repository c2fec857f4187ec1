-- Red pictures of one row and two rows, wider than a level file stores and than the GL holds
-- (8193x1, 20000x2, 2000x1), are drawn red on every path a picture becomes a texture: a
-- material's texture and a polymesh's lightmap (live.bmp), a panel's picture, and the same
-- scene saved and loaded back with its pictures stored (stored.bmp) and as files (files.bmp).
-- A panel's picture whose header says it is 0 pixels wide is refused with the size rule's
-- words, and the panel keeps its size.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("bmp_file.lua")  -- writeBmp(name, w, h, r, g, b)

local pictures = {"wide", "huge", "row"}

local function view()
  fog.color.r, fog.color.g, fog.color.b = 0, 0, 1
  fog.on = false
  camera.fly, camera.freeze = true, true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
end

-- quad(name, x, y): a 2 x 2 square facing the camera at z = -6, centred at x, y.
dofile("lightmap_quad.lua")
local function quad(name, x, y) lightmapQuad(name, x, y, -6) end

local function panel(name, x, file)
  level.add(name, "panel")
  obj[name].pos.x, obj[name].pos.y = x, -10
  obj[name]:load(file)
  obj[name].scale.x, obj[name].scale.y = 60, 20
end

function main()
  mouse.visible = false
  writeBmp("wide.bmp", 8193, 1, 255, 0, 0)
  writeBmp("huge.bmp", 20000, 2, 255, 0, 0)
  writeBmp("row.bmp", 2000, 1, 255, 0, 0)
  writeBmp("zero.bmp", 4, 2, 255, 0, 0)
  local f = assert(io.open("zero.bmp", "r+b"))
  f:seek("set", 18)
  f:write("\0\0\0\0")  -- the header's width
  f:close()

  view()
  -- The first material, which a polymesh without one of its own takes: untextured.
  level.add("plain", "material")
  for i, name in ipairs(pictures) do
    level.add(name, "material")
    mat[name]:addTexture("diffuse", name .. ".bmp")
    quad("textured" .. name, 3 * (i - 2), 1.5)
    obj["textured" .. name]:material(name)
    quad("lit" .. name, 3 * (i - 2), -1.5)
    obj["lit" .. name]:lightmap(name .. ".bmp")
  end
  panel("widepanel", 10, "wide.bmp")
  panel("hugepanel", 250, "huge.bmp")
  level.add("zeropanel", "panel")
  obj.zeropanel.scale.x, obj.zeropanel.scale.y = 30, 30
  obj.zeropanel:load("zero.bmp")
  local out = assert(io.open("zero.txt", "w"))
  out:write(obj.zeropanel.scale.x, " ", obj.zeropanel.scale.y)
  out:close()
end

local function loadInto(name, file)
  level.name = name
  levelManager.new()
  level.name = "loaded " .. name
  view()
  level.load(file)
end

function perframe()
  time = 1
  fps = 60
  if engine.frame == 3 then
    engine.saveFramebuffer("live.bmp")
    level.save("stored.qzl", false)
    level.save("files.qzl", true)
  elseif engine.frame == 4 then
    loadInto("live", "stored.qzl")
  elseif engine.frame == 6 then
    engine.saveFramebuffer("stored.bmp")
    loadInto("stored", "files.qzl")
  elseif engine.frame == 8 then
    engine.saveFramebuffer("files.bmp")
  elseif engine.frame == 9 then
    os.exit()
  end
end
