-- The video libraries, failing to load for want of a descriptor, load at the next video once
-- descriptors are free again (the check runs the player under `ulimit -n 64`).
engine.window.size.x = 160
engine.window.size.y = 120
dofile("avi_clip.lua")

function main()
  writeAviClip("clip.avi", 64, 48, 12, 25)
  level.add("first", "videopanel")
  level.add("second", "videopanel")
  local held = {}
  while true do
    local f = io.open("clip.avi", "rb")
    if not f then break end
    held[#held + 1] = f
  end
  obj.first:load(1, "file:clip.avi")
  for _, f in ipairs(held) do f:close() end
  obj.second:load(1, "file:clip.avi")
end

function perframe()
  if engine.frame == 3 then os.exit() end
end
