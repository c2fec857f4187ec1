-- Writes the frame number at the third frame and ends the run.
dofile("results.lua")

function main()
end

function perframe()
  if engine.frame == 3 then
    endWithResults("frame.txt", {engine.frame})
  end
end
