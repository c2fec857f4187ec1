-- A finalizer that never returns, run while the script state closes after the loop took
-- SIGTERM: the shutdown must not hold the run.
keep = newproxy(true)
getmetatable(keep).__gc = function()
  local f = io.open("finalizing.txt", "w")
  f:write("finalizing")
  f:close()
  while true do end
end

function main()
end

function perframe()
  if engine.frame == 5 then
    local f = io.open("running.txt", "w")
    f:write("running")
    f:close()
  end
end
