-- The level example's scene maker: builds a scene, saves scene.qzl and ends.
dofile("make_level.lua")
