-- A frame that never ends (perframe loops for good from frame 3): SIGTERM must still end
-- the run within a second.
function main()
end

function perframe()
  if engine.frame == 3 then
    local f = io.open("looping.txt", "w")
    f:write("looping")
    f:close()
    while true do end
  end
end
