-- A playing video panel drawn through a level load's progress redraws while loadProgress
-- changes it between them: pauses, plays, seeks (back, past the end, below 0), plays at
-- other rates (fast, backwards, still), loads another clip of another size into its slot
-- and back, a picture into a second slot (and again, which frees the texture it replaces),
-- a clip into a third that does not open, empties slots, sets a program over its slots, adds
-- a second panel playing a clip, and collects the garbage. Each redraw uploads the slots'
-- frames into their textures and draws them: under the sanitizer build the run shows whether
-- a panel ever hands the GL a texture or pixels that are gone.
-- A video panel goes only with its Level. A second load asks at its first progress call to
-- show the other Level and to delete the panels' one: both wait until the load has ended, so
-- the panels are drawn by every later redraw of the load, and are gone (their textures and
-- clips with them) once level.load returns. The frames then go on with a new panel playing
-- the clip in the other Level, and one of them is saved. result.txt says what the run saw.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
engine.loadProgressive = true
engine.logDroppedFrames = false
engine.glow.on = false
fog.color.r, fog.color.g, fog.color.b = 0, 0, 0

dofile("bmp_file.lua")
dofile("avi_clip.lua")
dofile("results.lua")

local lines = {}
local calls, panelSeen = 0, 0

-- Each line is in result.txt at once, should a later load end the run.
local function note(text)
  lines[#lines + 1] = text
  writeResults("result.txt", lines)
end

-- Samples slots 1 and 2 and mixes them by program.local[0].x.
local program = [[!!ARBfp1.0
PARAM mix = program.local[0];
TEMP a, b;
TEX a, fragment.texcoord[0], texture[0], 2D;
TEX b, fragment.texcoord[0], texture[1], 2D;
LRP result.color, mix.x, a, b;
END]]

-- What each progress call does to the panel, in turn.
local actions = {
  function(v) v:autoplay(1, false) end,
  function(v) v:autoplay(1, true) end,
  function(v) v:frame(1, calls % 12) end,
  function(v) v:frame(1, 1e9) end,
  function(v) v:frame(1, -7) end,
  function(v) v:fps(1, -1000) end,
  function(v) v:fps(1, 0) end,
  function(v) v:fps(1, 1000) end,
  function(v) v:load(1, "file:small.avi") end,
  function(v) v:load(1, "file:clip.avi") end,
  function(v) v:load(2, "picture:pic.bmp") end,
  function(v) v:load(2, "picture:pic.bmp") end,
  function(v) v:load(2, "file:small.avi") v:autoplay(2, true) v:fps(2, 500) end,
  function(v) v:load(3, "file:missing.avi") end,
  function(v) v:shader(program) v:shaderParameter(1, 0.5, 0, 0, 0) end,
  function(v) v:load(2, "") end,
  function(v) v:load(1, "") end,
  function(v) v:load(1, "file:clip.avi") v:autoplay(1, true) v:fps(1, 1000) end,
  function()
    if not obj.w then
      level.add("w", "videopanel")
      obj.w.pos.x, obj.w.pos.y, obj.w.scale.x, obj.w.scale.y = 0.5, -0.5, 0.5, 0.5
      obj.w.pos.z = 1
      obj.w:load(1, "file:small.avi")
      obj.w:fps(1, 1000)
    end
  end,
  function() collectgarbage("collect") end,
}

local deleting = false

function loadProgress(fraction)
  calls = calls + 1
  local v = obj.v
  if deleting then
    -- The first call asks to leave the Level and delete it; the panels stay until the load
    -- has ended.
    if calls == 1 then
      levelManager.show("maker")
      levelManager.delete("stage")
    end
    if type(v) == "table" and type(obj.w) == "table" and level.name == "stage" then panelSeen = panelSeen + 1 end
    return
  end
  if type(v) == "table" then actions[(calls - 1) % #actions + 1](v) end
  -- Some time for the clip to move on before the redraw.
  local start = os.clock()
  while os.clock() - start < 0.002 do end
end

local frames = 0

function main()
  mouse.visible = false
  camera.fly, camera.freeze = true, true
  writeAviClip("clip.avi", 64, 48, 12, 25)
  writeAviClip("small.avi", 8, 8, 5, 25)
  writeBmp("pic.bmp", 16, 16, 40, 200, 90)

  -- A level file of 300 polymeshes and a textured material: some 380 steps, 75 redraws.
  dofile("textured_meshes.lua")
  addTexturedMeshes(300)
  level.save("big.qzl", false)
  level.name = "maker"
  levelManager.new()
  level.name = "stage"

  level.add("v", "videopanel")
  obj.v:load(1, "file:clip.avi")
  obj.v:fps(1, 1000)

  level.load("big.qzl")
  note(string.format("first load: %d calls, panel %s, w %s", calls, type(obj.v), type(obj.w)))

  deleting = true
  calls = 0
  level.load("big.qzl")
  local stage = false
  for _, name in pairs(levelManager.list()) do stage = stage or name == "stage" end
  note(string.format("second load: %d calls, panels seen in %d, after the load %s, panel %s, stage %s", calls,
                     panelSeen, level.name, type(obj.v), stage and "kept" or "deleted"))
  loadProgress = nil

  -- The frames that follow show a new panel playing the clip over the whole window.
  level.add("x", "videopanel")
  obj.x:load(1, "file:clip.avi")
end

function perframe()
  frames = frames + 1
  if frames == 5 then engine.saveFramebuffer("last.bmp") end
  if frames == 7 then
    lines[#lines + 1] = "frames went on"
    endWithResults("result.txt", lines)
  end
end
