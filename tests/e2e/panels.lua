-- The 2D layer over a black scene in a 320 x 240 window: a textured panel under an
-- untextured one on a higher layer, a thumbnail grid and yellow 2D particles; the mouse
-- rests where the two panels overlap. Frame 4 is saved with the panels' mouseover switches.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("bmp_file.lua")  -- writeBmp(name, w, h, r, g, b)

function main()
  mouse.visible = false
  writeBmp("green.bmp", 4, 4, 0, 255, 0)
  writeBmp("blue.bmp", 8, 8, 0, 0, 255)

  level.add("under", "panel")
  obj.under:load("green.bmp")
  obj.under.pos.x, obj.under.pos.y = 10, -10
  obj.under.scale.x, obj.under.scale.y = 40, 20

  level.add("over", "panel")
  obj.over.color.g, obj.over.color.b = 0, 0
  obj.over.pos.x, obj.over.pos.y, obj.over.pos.z = 30, -20, 2
  obj.over.scale.x, obj.over.scale.y = 40, 20

  level.add("grid", "thumbnails")
  obj.grid:add("blue.bmp")
  obj.grid.pos.y = -100

  level.add("sparks", "particle2d")
  local s = obj.sparks
  s.type = "quads"
  s.pos.x, s.pos.y = 200, -100
  s.area.x, s.area.y = 0, 0
  s.velocity.x, s.velocity.y = 0, 0
  s.velocityRandom.x, s.velocityRandom.y = 0, 0
  s.scale.x, s.scale.y = 20, 20
  s.color.b = 0
  s.number = 4
end

function perframe()
  mouse.pos.x, mouse.pos.y = 40, -25
  if engine.frame == 4 then
    local f = assert(io.open("picked.txt", "w"))
    f:write(tostring(obj.over.mouseover), " ", tostring(obj.under.mouseover))
    f:close()
    engine.saveFramebuffer("panels.bmp")
  elseif engine.frame == 5 then
    os.exit()
  end
end
