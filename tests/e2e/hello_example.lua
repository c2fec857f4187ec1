-- Runs the hello example for a few pinned frames and captures two of them.
dofile("example_run.lua")
runExample("hello.lua", 22, {[10] = capture("hello.bmp"), [20] = capture("hello20.bmp")})
