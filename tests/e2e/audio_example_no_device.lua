-- Runs the audio example without a sound device for a few pinned frames and captures one.
dofile("example_run.lua")
runExample("audio.lua", 12, {[10] = capture("audio.bmp")})
