-- Calls an undefined function in ten frames, then ends.
-- Slow frames would add "DROPPEDFRAME" messages between the repeats.
engine.logDroppedFrames = false
calls = 0

function main()
end

function perframe()
  if calls == 10 then
    os.exit()
  end
  calls = calls + 1
  local f = io.open("calls.txt", "w")
  f:write(calls)
  f:close()
  undefinedFunction()
end
