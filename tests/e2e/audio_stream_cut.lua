-- A streamed Ogg file cut short by another program (the check's) while it plays: the sound
-- stops with one line saying why, and its state says stopped.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local music, started

function main()
  music = audio.load("music.ogg")
  music:pitch(4)  -- its buffers come due four times as fast
  music:play()
  started = os.time()
  writeResults("playing", {"playing"})
end

function perframe()
  local state = music:state()
  if state ~= "playing" or os.time() > started + 120 then
    endWithResults("results.txt", {state})
  end
end
