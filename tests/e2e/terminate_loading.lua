-- A level load whose loadProgress never returns: SIGINT must still end the run.
function main()
  for i = 1, 30 do
    level.add("mesh" .. i, "mesh")
    obj["mesh" .. i]:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}},
                                 {pos = {x = 0, y = 1, z = 0}}})
  end
  level.save("saved.qzl", false)
  for i = 1, 30 do
    level.delete("mesh" .. i)
  end
end

function loadProgress()
  local f = io.open("loading.txt", "w")
  f:write("loading")
  f:close()
  while true do end
end

function perframe()
  if engine.frame == 3 then
    engine.loadProgressive = true
    level.load("saved.qzl")
  end
end
