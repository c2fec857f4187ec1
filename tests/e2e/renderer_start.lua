-- The renderer's start-up lines: the extension probe, then the driver and its
-- compatibility entry. Ends at the second frame.
dofile("results.lua")

function main()
end

function perframe()
  if engine.frame == 2 then
    endWithResults("programs.txt", {hardware.fragmentProgram})
  end
end
