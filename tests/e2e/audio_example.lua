-- Runs the audio example until its fade has stopped the sound, noting what the sound
-- table reports on the way.
dofile("audio.lua")
dofile("results.lua")

local examplePerframe = perframe
local notes = {}
local seen = {}

local function note(text)
  if not seen[text] then
    seen[text] = true
    notes[#notes + 1] = text
  end
end

function perframe()
  examplePerframe()
  note("state " .. tone:state())
  if tone:fade() > 0 then note("fading") end
  local p = tone:pos()
  if math.abs(math.sqrt(p.x * p.x + p.z * p.z) - 10) > 0.001 then note("off the circle") end
  if tone:state() == "stopped" or engine.frame > 20000 then
    endWithResults("notes.txt", notes)
  end
end
