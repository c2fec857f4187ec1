-- Runs the text example for a few frames: its font file is written, loaded and measured,
-- and its panels take their texts.
dofile("example_run.lua")
runExample("text.lua", 5, {[5] = function()
  local out = io.open("measured.txt", "w")
  local size = text.getSize("pixel", "FRAME")
  out:write(size.x, " ", size.y, "\n", obj.clock:text(), "\n", obj.title.scale.x, "\n")
  out:close()
end}, true)
