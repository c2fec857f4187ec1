-- A text panel whose text, font, scale, colour and place the script changes, one change a
-- frame, in each polymesh pipeline: every frame is saved as it is drawn, and what the script
-- reads right after each change is written down.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

local function int32(n)
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256) n = math.floor(n / 256) end
  return table.concat(b)
end

local function float32(f)
  if f == 0 then return int32(0) end
  local m, e = math.frexp(f)
  return int32((e + 126) * 8388608 + math.floor((m * 2 - 1) * 8388608 + 0.5))
end

-- A font whose every glyph but the space is a solid w x 12 block advancing by w + 1, in cells
-- of 16 x 16 texels.
local function writeBlockFont(path, w)
  local texW, texH, h = 128, 256, 12
  local glyphs, alpha = {}, {}
  for i = 1, texW * texH do alpha[i] = "\0" end
  for c = 0, 127 do
    local gw = c == 32 and 0 or w
    local x0, y0 = (c % 8) * 16, math.floor(c / 8) * 16
    for y = 0, h - 1 do
      for x = 0, gw - 1 do alpha[(y0 + y) * texW + x0 + x + 1] = "\255" end
    end
    glyphs[#glyphs + 1] = float32(w + 1) .. float32(0) .. float32(0) .. float32(h) ..
                          int32(gw) .. int32(h) .. string.rep(float32(0), 4)
  end
  local f = assert(io.open(path, "wb"))
  f:write("QZF1", string.rep("\0", 256), int32(texW), int32(texH), table.concat(glyphs), table.concat(alpha))
  f:close()
end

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
