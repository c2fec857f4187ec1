-- Runs the scene example for a few pinned frames and captures one of them.
dofile("example_run.lua")
runExample("scene.lua", 12, {[10] = capture("scene.bmp")})
