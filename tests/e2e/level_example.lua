-- Runs the level example for a few pinned frames, notes where its walking camera is and
-- captures a frame.
dofile("example_run.lua")
runExample("level.lua", 32, {[30] = function()
  local f = io.open("camera.txt", "w")
  f:write(string.format("%.2f %.2f %.2f %.2f %.2f\n", camera.pos.x, camera.pos.y, camera.pos.z,
    camera.rot.x, camera.rot.y))
  f:close()
  engine.saveFramebuffer("level.bmp")
end})
