-- The camera, a null and the physics table over pinned frames: time and fps are fixed
-- each frame, so every figure is the same on every machine. Results go to motion.txt.
dofile("results.lua")
local lines = {}
local function note(text) lines[#lines + 1] = text end
local function round(v) return string.format("%.3f", v) end

function main()
  camera.fly = true
  camera.freeze = true
  level.add("marker", "null")
end

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  if frame == 3 then
    -- Frozen: the mouse and keys move nothing.
    note("frozen " .. round(camera.pos.x) .. " " .. round(camera.pos.y) .. " " .. round(camera.pos.z))
    local r = physics.trace({x = 0, y = 10, z = 0}, {x = 0, y = -100, z = 0}, {x = 1, y = 1, z = 1})
    note("trace " .. round(r.x) .. " " .. round(r.y) .. " " .. round(r.z))
    animation.play("a", "b")
    obj.marker.pos.x = 3
    obj.marker.scale.y = 2
  elseif frame == 4 then
    note("marker " .. round(obj.marker.pos.x) .. " " .. round(obj.marker.scale.y))
    -- Walking from here on: with no floor the camera falls, faster every frame.
    camera.freeze = false
    camera.fly = false
    camera.scale.y = 1
  elseif frame == 14 then
    note("fall " .. round(camera.pos.y))
    endWithResults("motion.txt", lines)
  end
end
