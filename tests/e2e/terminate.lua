-- Runs frames until the driver ends the run.
function main()
end

function perframe()
  if engine.frame == 5 then
    local f = io.open("running.txt", "w")
    f:write("running")
    f:close()
  end
end
