-- Writes the frame number at the third frame and ends the run.
function main()
end

function perframe()
  if engine.frame == 3 then
    local f = io.open("frame.txt", "w")
    f:write(engine.frame)
    f:close()
    os.exit()
  end
end
