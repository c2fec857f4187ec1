-- A few frames with the sound library trying a device that is not there and no shaders
-- folder, and a level saved: what those libraries and steps say goes to the logs, not to
-- the terminal.
engine.window.size.x = 160
engine.window.size.y = 120

function main()
  level.add("paint", "material")
  level.add("tri", "polymesh")
  obj.tri:addPolygon({ { pos = { x = 0, y = 0, z = -5 } }, { pos = { x = 1, y = 0, z = -5 } },
                       { pos = { x = 0, y = 1, z = -5 } } })
  obj.tri:material("paint")
  level.save("quiet.qzl", false)
end

function perframe()
  time = 1
  fps = 60
  if engine.frame >= 3 then os.exit() end
end
