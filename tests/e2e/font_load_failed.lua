-- A font whose file is missing and one whose file is no font, each shown by a text panel over
-- a black 160 x 120 window: each failure is said once, and twenty frames of the panels log
-- nothing more. Loaded again under the same names once the files are good, they draw.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("block_font.lua")  -- writeBlockFont(path, w)
dofile("results.lua")

local function textLogLines()
  local n = 0
  for _ in io.lines("logs/text.log") do n = n + 1 end
  return n
end

local function placed(name, font, y)
  level.add(name, "textpanel")
  local t = obj[name]
  t:font(font)
  t:text("AAA")
  -- A failed font measures nothing: the panel gets its size from the script.
  t.scale.x, t.scale.y = 26, 12
  t.pos.x, t.pos.y = 10, y
end

local counts = {}

function main()
  mouse.visible = false
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  local f = assert(io.open("bad.qzf", "wb"))
  f:write("not a font file at all")
  f:close()
  text.loadFont("lost", "lost.qzf")
  text.loadFont("bad", "bad.qzf")
  placed("a", "lost", -10)
  placed("b", "bad", -60)
end

local steps = {
  [5] = function()
    engine.saveFramebuffer("failed.bmp")
    counts[#counts + 1] = textLogLines()
  end,
  [25] = function()
    counts[#counts + 1] = textLogLines()
    writeBlockFont("lost.qzf", 8)
    writeBlockFont("bad.qzf", 8)
    text.loadFont("lost", "lost.qzf")
    text.loadFont("bad", "bad.qzf")
    for name, font in pairs({a = "lost", b = "bad"}) do
      obj[name]:font(font)
      obj[name]:text("AAA")
    end
  end,
  [28] = function() engine.saveFramebuffer("loaded.bmp") end,
}

function perframe()
  time = 1
  fps = 60
  local step = steps[engine.frame]
  if step then step() end
  if engine.frame >= 30 then endWithResults("counts.txt", {table.concat(counts, " ")}) end
end
