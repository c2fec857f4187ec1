dofile("ogg_loads.lua")
