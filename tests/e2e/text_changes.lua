-- A text panel whose text, font, scale, colour and place the script changes, one change a
-- frame, in each polymesh pipeline: every frame is saved as it is drawn, and what the script
-- reads right after each change is written down.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("block_font.lua")  -- writeBlockFont(path, w)

local pipelines = {"none", "list", "modern", "vbo"}
local seen

local function note(pipeline, step)
  local t = obj.t
  seen:write(string.format("%s %s %g %g %g %g %g %g %g\n", pipeline, step, t.scale.x, t.scale.y,
                           t.color.r, t.color.g, t.color.b, t.pos.x, t.pos.y))
end

-- Each step changes the panel; the first puts it back as it starts.
local steps = {
  {"base", function()
    obj.t:font("wide")
    obj.t:text("AA")
    obj.t.pos.x, obj.t.pos.y = 10, -10
    obj.t.color.r, obj.t.color.g, obj.t.color.b = 1, 0, 0
  end},
  {"text", function() obj.t:text("AAA") end},
  {"font", function()
    obj.t:font("narrow")
    obj.t:text("AAA")
  end},
  {"scale", function() obj.t.scale.x = 2 * obj.t.scale.x end},
  {"colour", function() obj.t.color.r, obj.t.color.g = 0, 1 end},
  {"place", function() obj.t.pos.x, obj.t.pos.y = 60, -50 end},
}

function main()
  mouse.visible = false
  camera.freeze = true
  writeBlockFont("wide.qzf", 8)
  writeBlockFont("narrow.qzf", 4)
  text.loadFont("wide", "wide.qzf")
  text.loadFont("narrow", "narrow.qzf")
  level.add("t", "textpanel")
  seen = assert(io.open("seen.txt", "w"))
end

function perframe()
  local at = engine.frame - 3
  if at < 0 then return end
  local pipeline = pipelines[math.floor(at / #steps) + 1]
  if not pipeline then
    seen:close()
    os.exit()
  end
  local step = steps[at % #steps + 1]
  engine.optimize = pipeline
  step[2]()
  note(pipeline, step[1])
  engine.saveFramebuffer(pipeline .. "-" .. step[1] .. ".bmp")
end
