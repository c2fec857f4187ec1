dofile("unopenable_sounds.lua")
