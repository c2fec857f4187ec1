-- The renderer's start-up lines: the extension probe, then the driver and its
-- compatibility entry. Ends at the second frame.
function main()
end

function perframe()
  if engine.frame == 2 then
    local f = io.open("programs.txt", "w")
    f:write(tostring(hardware.fragmentProgram))
    f:close()
    os.exit()
  end
end
