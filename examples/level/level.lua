-- Loads the level file that make_level.lua saved and turns its middle box. The camera
-- walks: the arrow keys and the mouse move it over the floor, which the level marks as
-- collision geometry. Close the window to end.

engine.title = "level"
engine.window.size.x = 800
engine.window.size.y = 600
engine.limitFps = 60
fog.color.r, fog.color.g, fog.color.b = 0.1, 0.1, 0.15

-- Called while the level loads, every fifth step, with the part done so far.
function loadProgress(fraction)
  print(string.format("loading: %d%%", fraction * 100))
end

function main()
  level.load("scene.qzl")
  -- A walking camera is an ellipsoid of these radii: its eye 2.5 units above the floor
  -- (y = -1), dropped from just above it.
  camera.scale.x, camera.scale.y, camera.scale.z = 1, 2.5, 1
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 1.6, 0
end

function perframe()
  if obj.middle then
    obj.middle.rot.y = obj.middle.rot.y + 1 * time
  end
end
