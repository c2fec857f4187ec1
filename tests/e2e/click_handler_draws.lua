-- A press handler that draws with the gl table in window pixels, as the 2D layer does: its
-- triangle shows in the frame of the click, under the button, beside a scene polymesh, in each
-- polymesh pipeline, with the layer after the glow and before it. Each case sets itself up a
-- frame before its press; the mouse state is set from perframe, one press a case, and the
-- frame after the last press draws no triangle.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
engine.glow.on = false
engine.blur.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0
dofile("triangle.lua")

local cases = {
  {name = "none", optimize = "none"},
  {name = "list", optimize = "list"},
  {name = "modern", optimize = "modern"},
  {name = "after_glow", optimize = "modern", glow = true},
  {name = "before_glow", optimize = "modern", glow = true, glowPanels = true},
}
-- The first case's press in frame 4: the button's box is recorded by the frames before.
local function caseOfPress(frame)
  if frame % 2 == 0 then return cases[frame / 2 - 1] end
end

local presses = 0

function main()
  mouse.visible = false
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  addTriangle("mesh")
  level.add("button", "panel")
  obj.button.scale.x, obj.button.scale.y = 40, 40
  obj.button.color.r, obj.button.color.g, obj.button.color.b = 0, 0, 1
  obj.button.onMouseLDown = function()
    presses = presses + 1
    print("press " .. presses .. " in frame " .. engine.frame)
    -- Over the button's corner and into the window's top-left quarter.
    gl.begin("triangles")
    gl.vertex(20, -20, 0)
    gl.vertex(150, -20, 0)
    gl.vertex(20, -110, 0)
    gl["end"]()
  end
end

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  mouse.pos.x, mouse.pos.y = 10, -10
  local next = caseOfPress(frame + 1)
  if next then
    engine.optimize = next.optimize
    engine.glow.on = next.glow == true
    engine.glow.panels = next.glowPanels == true
  end
  local case = caseOfPress(frame)
  if case then
    mouse.lDown = true
    engine.saveFramebuffer(case.name .. ".bmp")
  elseif frame == 2 * #cases + 3 then
    engine.saveFramebuffer("after.bmp")
  elseif frame > 2 * #cases + 3 then
    os.exit()
  end
end
