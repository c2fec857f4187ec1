-- The second run of level_moved_folder, in another working folder: the three files saved in
-- game/, now at ../far/away/game/, each loaded into a Level of its own and captured two frames
-- later.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false

dofile("moved_level_scene.lua")

local files = {"level", "embedded", "old"}
local current, frames = 1, 0

local function load(i)
  level.name = files[i]
  view()
  level.load("../far/away/game/" .. files[i] .. ".qzl")
end

function main()
  mouse.visible = false
  load(1)
end

function perframe()
  time = 1
  fps = 60
  frames = frames + 1
  -- The capture is taken once the frame is drawn: the run ends a frame later.
  if not files[current] then
    os.exit()
  elseif frames == 3 then
    engine.saveFramebuffer(files[current] .. ".frame.bmp")
  elseif frames == 4 then
    current, frames = current + 1, 0
    if files[current] then
      levelManager.new()
      load(current)
    end
  end
end
