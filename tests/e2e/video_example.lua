-- Runs the video example for a few frames: its clip is written and opened in the panel,
-- and the panel's methods answer for the slot.
dofile("example_run.lua")
runExample("video.lua", 5, {[5] = function()
  obj.screen:autoplay(1, false)
  obj.screen:frame(1, 42)
  local out = io.open("measured.txt", "w")
  out:write(obj.screen:fps(1), "\n", obj.screen:frame(1), "\n")
  out:close()
end}, true)
