-- Sound files that exist but cannot be opened, and a stereo sound made directional: the same
-- refusals, with their causes, with a device and without one.
--
--   dofile("unopenable_sounds.lua")   -- defines main(); the case makes tone.ogg and the folder
--                                      -- folder.wav
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")
dofile("sound_file.lua")

function main()
  writeSound("tone.wav")
  writeSound("stereo.wav", 2)

  local results = {}
  local function try(name)
    local s = audio.load(name)
    results[#results + 1] = name .. " " .. (s and "loads" or "refused")
    return s
  end
  try("folder.wav")
  -- Every descriptor taken: the files are there, but cannot be opened.
  local held = {}
  while true do
    local h = io.open("tone.wav", "rb")
    if not h then break end
    held[#held + 1] = h
  end
  try("tone.wav")
  try("tone.ogg")
  for _, h in ipairs(held) do h:close() end
  -- The refusals last no longer than their cause.
  try("tone.wav")
  try("tone.ogg")

  local stereo = try("stereo.wav")
  stereo:directional(true)
  results[#results + 1] = "stereo directional " .. tostring(stereo:directional())
  endWithResults("results.txt", results)
end
